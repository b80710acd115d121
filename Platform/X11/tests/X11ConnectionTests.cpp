#include "Platform/X11/X11Connection.h"

#include "X11TestSupport.h"

#include "Base/Diagnostics.h"
#include "X11ClientSupport.h"

#include "Testing/Desktop/FakeUser.h"
#include "Testing/RunQueueWait.h"
#include "Testing/TaskRunner.h"

#include <QElapsedTimer>
#include <QStringList>
#include <atomic>
#include <future>
#include <thread>

#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstring>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

// Collects what the code logs, for the life of the object.
struct LogLines {
    LogLines() {
        Diagnostics::setSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { Diagnostics::setSink({}); }
    qsizetype count(const QString &part) const {
        return std::count_if(lines.begin(), lines.end(), [&](const QString &l) { return l.contains(part); });
    }
    QStringList lines;
};

// Another client of the same display, acting on the server while the connection under test looks.
struct OtherClient : RawClient {
    using RawClient::RawClient;
    void setRootProperty(const char *name, const QByteArray &value) { set(root, name, XCB_ATOM_STRING, 8, value); }
};

std::unique_ptr<X11Connection> openOn(const QString &display) {
    QString error;
    auto connection = X11Connection::open(display, &error);
    EXPECT_TRUE(connection) << error.toStdString();
    return connection;
}

bool selectRootProperties(X11Connection &c) {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    return c.check(xcb_change_window_attributes_checked(c.xcb(), c.root(), XCB_CW_EVENT_MASK, &mask));
}

class X11ConnectionTest : public Testing::DesktopTest {};

// In a process of its own, where nobody types: a key sent to the server (other cases tap keys)
// makes Qt's own connection take the keyboard again with a synchronous round trip on the main
// thread when it handles the notice that follows. Handled late, as a loaded machine does, that
// fell into this case's grab and held the loop for the grab's length: Qt's wait, not one of ours.
class X11ServerGrabTest : public Testing::DesktopTest {};

} // namespace

TEST_F(X11ConnectionTest, OpensWithExtensionsAndAtomsOrSaysWhyNot) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    const X11Connection::Extensions &ext = connection->extensions();
    EXPECT_TRUE(ext.xinput);
    EXPECT_GE(ext.xinputMajor * 100 + ext.xinputMinor, 201);
    EXPECT_TRUE(ext.xtest);
    EXPECT_TRUE(ext.xfixes);
    EXPECT_TRUE(ext.shape);
    EXPECT_TRUE(ext.xres);

    // Interned once at open, the same atoms every other client gets.
    OtherClient other(desktop().display());
    for (const X11Connection::Atom a : allCases<X11Connection::Atom>()) {
        SCOPED_TRACE(toString(a).toStdString());
        EXPECT_EQ(connection->atom(a), other.atom(toString(a).toLatin1().constData()));
    }
    EXPECT_EQ(connection->atom(QByteArrayLiteral("TAVLO_SOME_ATOM")), other.atom("TAVLO_SOME_ATOM"));
    EXPECT_EQ(connection->root(), other.root);

    QString error;
    EXPECT_FALSE(X11Connection::open(QStringLiteral(":4095"), &error));
    EXPECT_TRUE(error.contains(QLatin1String(":4095"))) << error.toStdString();
}

TEST_F(X11ConnectionTest, CheckedRequestsAnswerAndUncheckedErrorsAreLoggedByCode) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    LogLines log;
    const xcb_window_t noWindow = 0x1f00001; // nobody's id

    std::uint8_t code = 0;
    EXPECT_FALSE(connection->check(xcb_map_window_checked(connection->xcb(), noWindow), &code));
    EXPECT_EQ(code, XCB_WINDOW);
    EXPECT_TRUE(selectRootProperties(*connection));
    std::uint8_t replyCode = 0;
    EXPECT_FALSE(connection->reply(xcb_get_geometry_reply, xcb_get_geometry(connection->xcb(), noWindow), &replyCode));
    EXPECT_EQ(replyCode, XCB_DRAWABLE);
    EXPECT_TRUE(log.lines.isEmpty()) << log.lines.join(QLatin1Char('\n')).toStdString();

    // The unchecked one comes back as an event: logged with the request and error codes only.
    xcb_unmap_window(connection->xcb(), noWindow);
    ASSERT_TRUE(connection->flush());
    EXPECT_TRUE(processEventsUntil([&] { return !log.lines.isEmpty(); }));
    EXPECT_EQ(log.lines, QStringList{QStringLiteral("X11 request 10.0 failed with error 3")});
    EXPECT_FALSE(connection->isBroken());
}

TEST_F(X11ConnectionTest, DeliversAnEventReadDuringARoundTripWithoutAnyFurtherEvent) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(selectRootProperties(*connection));
    OtherClient other(desktop().display());
    const xcb_atom_t property = other.atom("TAVLO_ROUND_TRIP");
    int seen = 0;
    connection->addListener(X11Connection::EventKind::core, [&](const xcb_generic_event_t &event) {
        if ((event.response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t &>(event).atom == property)
            ++seen;
    });
    // Let anything from setting up arrive first.
    QCoreApplication::processEvents();

    other.setRootProperty("TAVLO_ROUND_TRIP", "1");
    // The event is on our socket now; this round trip reads it into xcb's queue with the reply.
    ASSERT_TRUE(connection->sync());
    EXPECT_EQ(seen, 0);
    // Nothing else arrives: only the drain can hand it over.
    EXPECT_TRUE(processEventsUntil([&] { return seen == 1; }, 2000));

    // Also when the round trip came from a raw xcb call of another part of the backend: the
    // loop drains before it sleeps.
    other.setRootProperty("TAVLO_ROUND_TRIP", "2");
    free(xcb_get_input_focus_reply(connection->xcb(), xcb_get_input_focus(connection->xcb()), nullptr));
    EXPECT_TRUE(processEventsUntil([&] { return seen == 2; }, 2000));
}

TEST_F(X11ConnectionTest, TellsTheServersTimeAndKeepsItsOwnNoticeFromTheListeners) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    ASSERT_TRUE(selectRootProperties(*connection));
    OtherClient other(desktop().display());
    const xcb_atom_t marker = other.atom("TAVLO_TIME_MARK");
    QList<xcb_timestamp_t> rootChanges;
    int otherNotices = 0;
    connection->addListener(X11Connection::EventKind::core, [&](const xcb_generic_event_t &event) {
        if ((event.response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return;
        const auto &notify = reinterpret_cast<const xcb_property_notify_event_t &>(event);
        if (notify.window == connection->root() && notify.atom == marker)
            rootChanges.append(notify.time);
        else if (notify.window != connection->root())
            ++otherNotices;
    });
    QCoreApplication::processEvents();

    const std::optional<xcb_timestamp_t> before = connection->serverTime();
    other.setRootProperty("TAVLO_TIME_MARK", "1");
    const std::optional<xcb_timestamp_t> after = connection->serverTime();
    ASSERT_TRUE(before && after);
    EXPECT_NE(*before, xcb_timestamp_t(XCB_CURRENT_TIME));
    ASSERT_TRUE(processEventsUntil([&] { return !rootChanges.isEmpty(); }, 2000));
    // The same clock as the server's own stamps on everyone's events.
    EXPECT_LE(*before, rootChanges.front());
    EXPECT_LE(rootChanges.front(), *after);
    QCoreApplication::processEvents();
    EXPECT_EQ(otherNotices, 0);
}

TEST_F(X11ConnectionTest, RoutesEventsToListenersByKind) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    const X11Connection::Extensions ext = connection->extensions();
    using Kind = X11Connection::EventKind;
    std::map<Kind, QList<int>> got; // event types each kind of listener saw
    for (const Kind kind : {Kind::core, Kind::xinput, Kind::xfixes, Kind::mapping})
        connection->addListener(
            kind, [&got, kind](const xcb_generic_event_t &e) { got[kind].append(e.response_type & 0x7f); });
    ASSERT_TRUE(selectRootProperties(*connection));
    ASSERT_TRUE(connection->check(xcb_xfixes_select_selection_input_checked(
        connection->xcb(), connection->root(), connection->atom(X11Connection::Atom::clipboard),
        XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER)));
    struct {
        xcb_input_event_mask_t head{XCB_INPUT_DEVICE_ALL_MASTER, 1};
        uint32_t mask = XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
    } rawKeys;
    ASSERT_TRUE(
        connection->check(xcb_input_xi_select_events_checked(connection->xcb(), connection->root(), 1, &rawKeys.head)));

    OtherClient other(desktop().display());
    FakeUser user(desktop().display());
    struct Case {
        const char *what;
        Kind kind;
        int type;
        std::function<void()> cause;
    };
    const Case cases[] = {
        {"property change", Kind::core, XCB_PROPERTY_NOTIFY, [&] { other.setRootProperty("TAVLO_KIND", "x"); }},
        {"clipboard owner", Kind::xfixes, ext.xfixesFirstEvent + XCB_XFIXES_SELECTION_NOTIFY,
         [&] {
             const xcb_window_t w = xcb_generate_id(other.connection);
             xcb_create_window(other.connection, 0, w, other.root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0,
                               nullptr);
             xcb_set_selection_owner(other.connection, w, other.atom("CLIPBOARD"), XCB_CURRENT_TIME);
             other.sync();
         }},
        {"raw key", Kind::xinput, XCB_GE_GENERIC, [&] { user.tap('q'); }},
        // A keysym the keyboard lacks is bound to a spare key for the press: the mapping changes.
        {"mapping", Kind::mapping, XCB_MAPPING_NOTIFY, [&] { user.tap(0x10000e9 + 0x100); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        got.clear();
        c.cause();
        EXPECT_TRUE(processEventsUntil([&] { return got[c.kind].contains(c.type); }, 3000));
        for (const auto &[kind, types] : got) {
            if (kind != c.kind) {
                EXPECT_FALSE(types.contains(c.type)) << int(kind);
            }
        }
    }
}

// An awaited reply never holds up the main loop: it comes back from the loop, also when a
// blocking wait of someone else's read it off the socket; while another client holds a server
// grab it ends at its deadline, and the late reply is dropped, so each later one is its own.
TEST_F(X11ServerGrabTest, AwaitedRepliesComeFromTheLoopAndKeepToTheirDeadlinesDuringAServerGrab) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    xcb_connection_t *c = connection->xcb();
    Clock &clock = Clock::system();
    OtherClient other(desktop().display());
    const auto intern = [&](const char *name) { return xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name); };
    const auto awaitReply = [&](auto fetch, auto cookie, Clock::Duration limit) {
        return Testing::start(connection->replyLater(clock, clock.now() + limit, fetch, cookie));
    };

    {
        SCOPED_TRACE("answered; an error by its code");
        auto atom = awaitReply(xcb_intern_atom_reply, intern("TAVLO_AWAITED"), std::chrono::seconds(5));
        auto missing =
            awaitReply(xcb_get_property_reply,
                       xcb_get_property(c, 0, xcb_generate_id(c), XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                       std::chrono::seconds(5));
        ASSERT_TRUE(processEventsUntil([&] { return atom.done() && missing.done(); }));
        ASSERT_TRUE(atom.result().reply);
        EXPECT_EQ(atom.result().reply->atom, other.atom("TAVLO_AWAITED"));
        EXPECT_FALSE(missing.result().reply);
        EXPECT_EQ(missing.result().errorCode, XCB_WINDOW);
        EXPECT_FALSE(missing.result().timedOut);
    }
    {
        SCOPED_TRACE("read by a blocking wait meanwhile");
        auto atom = awaitReply(xcb_intern_atom_reply, intern("TAVLO_READ_MEANWHILE"), std::chrono::seconds(5));
        EXPECT_TRUE(connection->sync());
        ASSERT_TRUE(processEventsUntil([&] { return atom.done(); }, 4000)) << "it waited for its deadline";
        ASSERT_TRUE(atom.result().reply);
        EXPECT_EQ(atom.result().reply->atom, other.atom("TAVLO_READ_MEANWHILE"));
    }
    {
        SCOPED_TRACE("server grabbed by another client");
        xcb_grab_server(other.connection);
        other.sync();
        // Whatever the main thread does, the grab ends within a bound: a synchronous wait for the
        // server there (ours or Qt's) then fails the case instead of hanging the program.
        std::promise<void> ended;
        std::atomic<bool> forced = false;
        std::thread watchdog([&other, &forced, over = ended.get_future()] {
            if (over.wait_for(std::chrono::seconds(6)) == std::future_status::timeout) {
                forced = true;
                xcb_ungrab_server(other.connection);
                xcb_flush(other.connection);
            }
        });
        // The loop's longest gap between the ticks, less the time the main thread waited for a
        // CPU meanwhile (a loaded machine's share, not a wait of ours): a wait that blocks until
        // its deadline stands still for all of it. Under load (eight busy processes) the rest of
        // a gap has reached 100 ms with nothing of ours blocking, so the deadline is long enough
        // to tell the two apart.
        constexpr Clock::Duration lateDeadline = Clock::seconds(1.0);
        std::optional<StallWatch> watch(std::in_place, Clock::milliseconds(20), clock);
        auto late = awaitReply(xcb_intern_atom_reply, intern("TAVLO_LATE"), lateDeadline);
        // Only the loop ends the grab: a wait for the server would never end.
        EXPECT_TRUE(processEventsUntil([&] { return late.done(); }, 4000));
        const Clock::Duration longestGap = watch->longest();
        watch.reset();
        ended.set_value();
        watchdog.join();
        EXPECT_FALSE(forced) << "the main thread waited for the server during the grab";
        xcb_ungrab_server(other.connection);
        other.sync();
        ASSERT_TRUE(late.done());
        EXPECT_TRUE(late.result().timedOut);
        EXPECT_FALSE(late.result().reply);
        EXPECT_LT(longestGap, lateDeadline / 2)
            << "the loop stood still for " << std::chrono::duration_cast<std::chrono::milliseconds>(longestGap).count()
            << " ms";

        auto next = awaitReply(xcb_intern_atom_reply, intern("TAVLO_NEXT"), std::chrono::seconds(5));
        ASSERT_TRUE(processEventsUntil([&] { return next.done(); }));
        ASSERT_TRUE(next.result().reply);
        EXPECT_EQ(next.result().reply->atom, other.atom("TAVLO_NEXT"));
        EXPECT_EQ(connection->atom(QByteArrayLiteral("TAVLO_LATE")), other.atom("TAVLO_LATE"));
    }
}

TEST_F(X11ConnectionTest, HandedRepliesComeFromTheLoopInOrderAndGoWithTheConnection) {
    auto connection = openOn(desktop().display());
    ASSERT_TRUE(connection);
    xcb_connection_t *c = connection->xcb();
    OtherClient other(desktop().display());
    QStringList heard;
    connection->replyThen(xcb_intern_atom_reply, xcb_intern_atom(c, 0, 12, "TAVLO_HANDED"), [&](auto reply) {
        heard << (reply && reply->atom == other.atom("TAVLO_HANDED") ? u"atom"_s : u"wrong atom"_s);
    });
    connection->replyThen(xcb_get_property_reply,
                          xcb_get_property(c, 0, xcb_generate_id(c), XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
                          [&](auto reply) { heard << (reply ? u"a property"_s : u"nothing"_s); });
    // read off the socket by a blocking wait, handed over only from the loop
    EXPECT_TRUE(connection->sync());
    EXPECT_TRUE(heard.isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{u"atom"_s, u"nothing"_s}));

    // still out when the connection goes: never handed over, and the receiver is freed with it
    auto receiver = std::make_shared<int>(0);
    connection->replyThen(xcb_get_input_focus_reply, xcb_get_input_focus(c), [receiver](auto) { ++*receiver; });
    connection.reset();
    EXPECT_EQ(receiver.use_count(), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(*receiver, 0);
}

TEST_F(X11ConnectionTest, ServerGoneIsLoggedOnceAndLaterCallsAnswerFalse) {
    PrivateDesktop own;
    const std::optional<QString> failure =
        own.start({.windowManager = false, .sessionBus = false, .accessibility = false});
    ASSERT_FALSE(failure) << failure->toStdString();
    QString error;
    auto connection = X11Connection::open(own.display(), &error);
    ASSERT_TRUE(connection) << error.toStdString();
    LogLines log;
    int told = 0;
    connection->addBrokenListener([&] { ++told; });
    ASSERT_TRUE(selectRootProperties(*connection));
    // a reply still awaited when the server goes
    RawClient grabber(own.display());
    xcb_grab_server(grabber.connection);
    grabber.sync();
    auto pending =
        Testing::start(connection->replyLater(Clock::system(), Clock::system().now() + std::chrono::seconds(60),
                                              xcb_get_input_focus_reply, xcb_get_input_focus(connection->xcb())));

    own.killServer();
    EXPECT_TRUE(processEventsUntil([&] { return connection->isBroken(); }));
    EXPECT_EQ(told, 1);
    ASSERT_TRUE(processEventsUntil([&] { return pending.done(); })) << "told at once, not at its deadline";
    EXPECT_FALSE(pending.result().reply);
    EXPECT_FALSE(pending.result().timedOut);

    EXPECT_FALSE(connection->sync());
    EXPECT_FALSE(connection->flush());
    EXPECT_FALSE(selectRootProperties(*connection));
    EXPECT_FALSE(connection->reply(xcb_get_input_focus_reply, xcb_get_input_focus(connection->xcb())));
    EXPECT_EQ(connection->atom(QByteArrayLiteral("TAVLO_AFTER_THE_END")), xcb_atom_t(XCB_ATOM_NONE));
    const auto answer =
        Testing::runTask(connection->replyLater(Clock::system(), Clock::system().now() + std::chrono::seconds(60),
                                                xcb_get_input_focus_reply, xcb_get_input_focus(connection->xcb())),
                         std::chrono::seconds(5));
    EXPECT_FALSE(answer.reply);
    EXPECT_FALSE(answer.timedOut);
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(log.count(QStringLiteral("X11 connection lost")), 1) << log.lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(log.lines.size(), 1);
}
