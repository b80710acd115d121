#include "Platform/X11/X11Pasteboard.h"

#include "X11ClientSupport.h"

#include "Platform/ClipboardSwap.h"
#include "Platform/ServiceState.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11SelectionReader.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"
#include "Testing/RunQueueWait.h"
#include "Testing/TaskRunner.h"

#include <QElapsedTimer>
#include <QJsonObject>

#include <xcb/xfixes.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <csignal>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr FakeUser::Keysym controlKey = 0xffe3, shiftKey = 0xffe1, vKey = 0x76;

const QByteArray plainBytes = QByteArrayLiteral("Gr\xc3\xbc\xc3\x9f"
                                                "e \xe2\x80\x94 caf\xc3\xa9");
const QByteArray htmlBytes = QByteArrayLiteral("<b>Gr\xc3\xbc\xc3\x9f"
                                               "e</b> \xe2\x80\x94 <i>caf\xc3\xa9</i>");

// Another client that takes the clipboard with a time of its choosing, and hears of every claim.
struct RivalOwner {
    explicit RivalOwner(const QString &display) : raw(display) {
        xcb_connection_t *c = raw.connection;
        window = xcb_generate_id(c);
        const std::uint32_t values[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, raw.root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        fixesEvent = fixes && fixes->present ? fixes->first_event + XCB_XFIXES_SELECTION_NOTIFY : 0;
        clipboard = raw.atom("CLIPBOARD");
        xcb_xfixes_select_selection_input(c, raw.root, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        raw.sync();
    }

    // The next event of ours `wanted` accepts, or null when none comes by the deadline.
    template <typename Wanted> xcb_generic_event_t *next(Wanted wanted) {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + seconds(5);
        xcb_flush(raw.connection);
        for (auto now = steady_clock::now(); now < deadline; now = steady_clock::now()) {
            if (xcb_generic_event_t *event = xcb_poll_for_event(raw.connection)) {
                if (wanted(*event))
                    return event;
                free(event);
                continue;
            }
            pollfd socket{xcb_get_file_descriptor(raw.connection), POLLIN, 0};
            ::poll(&socket, 1, int(ceil<milliseconds>(deadline - now).count()));
        }
        return nullptr;
    }
    // The server's time now: the stamp of a change to our own window.
    std::optional<xcb_timestamp_t> serverTime() {
        xcb_change_property(raw.connection, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0,
                            nullptr);
        xcb_generic_event_t *event =
            next([](const xcb_generic_event_t &e) { return (e.response_type & 0x7f) == XCB_PROPERTY_NOTIFY; });
        if (!event)
            return std::nullopt;
        const xcb_timestamp_t time = reinterpret_cast<const xcb_property_notify_event_t *>(event)->time;
        free(event);
        return time;
    }
    // The time of the next claim of the clipboard by someone else, as its owner notice says.
    std::optional<xcb_timestamp_t> nextClaimTime() {
        xcb_generic_event_t *event = next([this](const xcb_generic_event_t &e) {
            return fixesEvent && (e.response_type & 0x7f) == fixesEvent &&
                   reinterpret_cast<const xcb_xfixes_selection_notify_event_t &>(e).owner != window;
        });
        if (!event)
            return std::nullopt;
        const xcb_timestamp_t time =
            reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event)->selection_timestamp;
        free(event);
        return time;
    }
    // Takes the clipboard with `time`; true when the server made us its owner.
    bool claim(xcb_timestamp_t time) {
        xcb_set_selection_owner(raw.connection, window, clipboard, time);
        return raw.selectionOwner("CLIPBOARD") == window;
    }
    // Takes the clipboard at a time later than any event before this call: once the server's
    // clock has moved on.
    bool claimLaterThanAnythingSeen() {
        const std::optional<xcb_timestamp_t> seen = serverTime();
        if (!seen)
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (std::optional<xcb_timestamp_t> now = serverTime(); !now || *now <= *seen; now = serverTime()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
        return claim(XCB_CURRENT_TIME);
    }

    RawClient raw;
    xcb_window_t window = 0;
    xcb_atom_t clipboard = 0;
    std::uint8_t fixesEvent = 0;
};

class X11PasteboardTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
        owned = std::make_unique<X11Pasteboard>(*connection, Clock::system());
        owned->setReadLimits(roomy);
        gtk = desktop().startGtkFields();
        ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    }
    void TearDown() override {
        gtk.reset();
        owned.reset();
        connection.reset();
    }

    // Lets the helper own the clipboard and waits until we have heard of it.
    void helperCopies(const QList<std::pair<QString, QByteArray>> &types) {
        const std::int64_t before = pasteboard().changeCount();
        ASSERT_TRUE(gtk->copy(types));
        ASSERT_TRUE(processEventsUntil([&] { return pasteboard().changeCount() > before; }));
    }

    // The helpers here hand everything over, but on a loaded machine not always within the
    // product's deadlines; the hostile owners' rows and the grab hold reads to those.
    static inline const X11SelectionReader::Limits roomy{Clock::seconds(5), Clock::seconds(10),
                                                         X11SelectionReader::Limits{}.maxBytes};

    X11Pasteboard &pasteboard() { return *owned; }
    QList<PasteboardItem> items() { return Testing::runTask(owned->contents()).items; }
    std::optional<QString> text() { return Testing::runTask(owned->readText()); }
    static void take(ClipboardSwap &swap) { Testing::runTask(swap.take()); }
    // Whatever our connection sent has reached the server: a clear is only flushed, and another
    // client asking at once may be answered first.
    bool handled() { return connection->sync(); }
    // Our last write serves our contents (its claim is made from the loop).
    bool landed() { return Testing::runTask(owned->landed(owned->changeCount())); }

    void pumpFor(int ms) {
        QElapsedTimer timer;
        timer.start();
        processEventsUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
    }

    // What `primary` answers to whether the focused window holds it, asked with its deadline on
    // `clock`, which only the test moves; nothing when no answer came.
    static std::optional<bool> heldByFocusedWindow(X11Pasteboard &primary, ManualClock &clock) {
        auto asking = Testing::start(primary.isHeldByFocusedWindow());
        if (!processEventsUntil([&] {
                clock.runDue();
                return asking.done();
            }))
            return std::nullopt;
        return asking.result();
    }

    ServiceState services; // the swaps' own: this pasteboard is no desktop's
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<X11Pasteboard> owned;
    std::unique_ptr<FieldsClient> gtk;
};

TEST_F(X11PasteboardTest, ReadsAnotherClientsTypesAsOneItem) {
    helperCopies({{u"text/plain"_s, plainBytes}, {u"text/html"_s, htmlBytes}});
    PasteboardItem expected;
    expected.set(u"text/plain"_s, plainBytes);
    expected.set(u"text/html"_s, htmlBytes);
    EXPECT_EQ(items(), QList<PasteboardItem>{expected});
    EXPECT_EQ(text(), QString::fromUtf8(plainBytes));

    // Latin-1 bytes offered as text/plain are no text.
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("caf\xe9")}});
    EXPECT_EQ(text(), std::nullopt);
    ASSERT_EQ(items().size(), 1);
    EXPECT_EQ(items().front().value(u"text/plain"_s), QByteArrayLiteral("caf\xe9"));

    // No text type at all.
    helperCopies({{u"text/html"_s, htmlBytes}});
    EXPECT_EQ(text(), std::nullopt);
}

TEST_F(X11PasteboardTest, SwapLendsATransientTextAndGivesTheContentsBack) {
    helperCopies({{u"text/plain"_s, plainBytes}, {u"text/html"_s, htmlBytes}});
    ClipboardSwap swap(services, pasteboard());
    take(swap);
    ASSERT_EQ(swap.saved().size(), 1);

    swap.put(u"a"_s);
    ASSERT_TRUE(landed());
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("a"));
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArrayLiteral("a"));
    EXPECT_EQ(xclipRead(u"x-kde-passwordManagerHint"_s), QByteArrayLiteral("secret"));
    EXPECT_EQ(text(), u"a"_s);

    ASSERT_TRUE(swap.restore());
    ASSERT_TRUE(landed());
    EXPECT_EQ(xclipRead(u"text/html"_s), htmlBytes);
    EXPECT_EQ(xclipRead(u"text/plain"_s), plainBytes);
    const auto targets = xclipRead(u"TARGETS"_s);
    ASSERT_TRUE(targets);
    const QList<QByteArray> listed = targets->split('\n');
    EXPECT_TRUE(listed.contains("text/plain")) << targets->toStdString();
    EXPECT_TRUE(listed.contains("text/html")) << targets->toStdString();
    EXPECT_FALSE(listed.contains("x-kde-passwordManagerHint")) << targets->toStdString();
    const auto hint = xclipRead(u"x-kde-passwordManagerHint"_s);
    EXPECT_TRUE(!hint || hint->isEmpty()) << hint->toStdString();
}

TEST_F(X11PasteboardTest, AnEmptyClipboardIsRestoredWithoutAnOwner) {
    RawClient raw(desktop().display());
    // Someone else's contents, cleared by us: nobody owns the clipboard then.
    helperCopies({{u"text/plain"_s, plainBytes}});
    const std::int64_t cleared = pasteboard().write({});
    EXPECT_GT(cleared, 0);
    ASSERT_TRUE(handled());
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(text(), std::nullopt);

    ClipboardSwap swap(services, pasteboard());
    take(swap);
    EXPECT_TRUE(swap.saved().isEmpty());
    swap.put(u"lent"_s);
    ASSERT_TRUE(landed());
    EXPECT_NE(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    ASSERT_TRUE(swap.restore());
    ASSERT_TRUE(handled());
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    EXPECT_TRUE(items().isEmpty());
    EXPECT_EQ(xclipRead(u"text/plain"_s), std::nullopt);
}

TEST_F(X11PasteboardTest, CountsEveryChangeOnce) {
    std::int64_t count = pasteboard().changeCount();
    for (const QByteArray &text : {QByteArrayLiteral("one"), QByteArrayLiteral("two"), QByteArrayLiteral("two")}) {
        SCOPED_TRACE(text.toStdString());
        ASSERT_TRUE(gtk->copy({{u"text/plain"_s, text}}));
        ASSERT_TRUE(processEventsUntil([&] { return pasteboard().changeCount() > count; }));
        pumpFor(100);
        EXPECT_EQ(pasteboard().changeCount(), count + 1) << "a second copy by the same owner counts once too";
        count = pasteboard().changeCount();
    }

    // Our own writes answer the count they produced, and no late notification adds to it.
    for (const bool clear : {false, true, false}) {
        SCOPED_TRACE(clear ? "clear" : "write");
        const std::int64_t written =
            clear ? pasteboard().write({})
                  : pasteboard().write({PasteboardItem::text(u"ours"_s)}, Pasteboard::Transient::yes);
        EXPECT_EQ(written, count + 1);
        pumpFor(200);
        EXPECT_EQ(pasteboard().changeCount(), written);
        count = written;
    }
}

TEST_F(X11PasteboardTest, AUserCopyDuringTheLentTimeIsKept) {
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("before")}});
    ClipboardSwap swap(services, pasteboard());
    take(swap);
    swap.put(u"lent"_s);
    pumpFor(300);
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("the user's copy")}});
    EXPECT_FALSE(swap.restore());
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("the user's copy"));
}

// Each paste target fetches our text from the running main loop, and the fetch is reported.
TEST_F(X11PasteboardTest, ReportsEachFetchOfOurContents) {
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());

    pasteboard().write({PasteboardItem::text(u"fetched by xclip"_s)}, Pasteboard::Transient::yes);
    ASSERT_TRUE(landed());
    EXPECT_EQ(pasteboard().fetchCount(), 0);
    EXPECT_TRUE(items().size() == 1 && text()) << "our own reads";
    EXPECT_EQ(pasteboard().fetchCount(), 0) << "reading our own contents is no fetch";
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("fetched by xclip"));
    EXPECT_GE(pasteboard().fetchCount().value_or(0), 1);

    auto qt = desktop().startQtFields();
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    struct Field {
        const char *name;
        FieldsClient *client;
    };
    const auto entryOf = [](FieldsClient &client) {
        const auto dump = client.dump();
        return dump ? dump->value(u"entry"_s).toObject().value(u"value"_s).toString() : QString();
    };
    for (const Field &field : {Field{"GTK", gtk.get()}, Field{"Qt", qt.get()}}) {
        SCOPED_TRACE(field.name);
        const QString text = u"pasted into %1 — é"_s.arg(QLatin1String(field.name));
        const std::int64_t written = pasteboard().write({PasteboardItem::text(text)}, Pasteboard::Transient::yes);
        ASSERT_TRUE(landed());
        EXPECT_EQ(pasteboard().fetchCount(), 0);
        ASSERT_TRUE(user.activate(field.client->window()));
        ASSERT_TRUE(field.client->focus(u"entry"_s));
        ASSERT_TRUE(field.client->set(u"entry"_s, QString()));
        ASSERT_TRUE(user.chord({controlKey}, vKey));
        QString value;
        EXPECT_TRUE(processEventsUntil([&] {
            value = entryOf(*field.client);
            return value == text;
        })) << "the entry has \""
            << value.toStdString() << "\"; the GTK entry \"" << entryOf(*gtk).toStdString() << "\", the Qt entry \""
            << entryOf(*qt).toStdString() << "\"; active window " << user.activeWindow() << " (GTK " << gtk->window()
            << ", Qt " << qt->window() << "); our write landed " << Testing::runTask(pasteboard().landed(written));
        EXPECT_GE(pasteboard().fetchCount().value_or(0), 1);
    }

    // a terminal that pastes the clipboard with Ctrl+Shift+V as it comes
    auto xterm = desktop().startTerminal(PrivateDesktop::Terminal::st);
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    const QByteArray bytes = QByteArrayLiteral("st \xc3\xa9");
    pasteboard().write({PasteboardItem::text(QString::fromUtf8(bytes))}, Pasteboard::Transient::yes);
    ASSERT_TRUE(landed());
    ASSERT_TRUE(user.activate(xterm->window()));
    ASSERT_TRUE(user.chord({controlKey, shiftKey}, vKey));
    EXPECT_TRUE(processEventsUntil([&] { return xterm->received().contains(bytes); }))
        << xterm->received().toStdString();
    EXPECT_GE(pasteboard().fetchCount().value_or(0), 1);

    // Someone else's contents: nothing of ours was fetched.
    helperCopies({{u"text/plain"_s, QByteArrayLiteral("theirs")}});
    EXPECT_EQ(pasteboard().fetchCount(), 0);
}

// The server ignores a claim older than the owner's. Another client's copy at the server's time
// now, which we have not heard of yet (the loop has not run since), must not win over our write:
// the write lands after it, under the change count it answered.
TEST_F(X11PasteboardTest, AWriteLandsAfterACopyWeHaveNotHeardOfYet) {
    const std::int64_t first = pasteboard().write({PasteboardItem::text(u"first"_s)});
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(first)));
    RivalOwner rival(desktop().display());
    ASSERT_TRUE(rival.claimLaterThanAnythingSeen());

    const std::int64_t written = pasteboard().write({PasteboardItem::text(u"ours"_s)}, Pasteboard::Transient::yes);
    EXPECT_TRUE(Testing::runTask(pasteboard().landed(written)));
    EXPECT_NE(rival.raw.selectionOwner("CLIPBOARD"), rival.window);
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArrayLiteral("ours"));
    EXPECT_EQ(pasteboard().text(), u"ours"_s);
    EXPECT_GE(pasteboard().fetchCount().value_or(0), 1);
    pumpFor(200);
    EXPECT_EQ(pasteboard().changeCount(), written) << "the copy that came first is no change after ours";
}

// Our own contents end with anyone else's claim, also one carrying our claim's own time, which is
// as good as ours to the server: the owner notices on our connection tell.
TEST_F(X11PasteboardTest, OurContentsEndWithAnotherClientsClaimEvenAtOurOwnTime) {
    RivalOwner rival(desktop().display());
    const std::int64_t written = pasteboard().write({PasteboardItem::text(u"ours"_s)}, Pasteboard::Transient::yes);
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
    const std::optional<xcb_timestamp_t> ours = rival.nextClaimTime();
    ASSERT_TRUE(ours);
    ASSERT_TRUE(rival.claim(*ours));
    EXPECT_TRUE(processEventsUntil([&] { return !pasteboard().text(); })) << "still taken for ours";
    EXPECT_TRUE(pasteboard().items().isEmpty());
    EXPECT_EQ(pasteboard().fetchCount(), 0);
    EXPECT_FALSE(Testing::runTask(pasteboard().landed(written)));
}

// Our own contents are known without asking the server: while another client holds a server grab,
// which holds up every request, they answer at once.
TEST_F(X11PasteboardTest, OurOwnContentsAnswerWithoutTheServerDuringAGrab) {
    const std::int64_t written = pasteboard().write({PasteboardItem::text(u"ours"_s)}, Pasteboard::Transient::yes);
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
    WatchedServerGrab grab(desktop().display());
    const std::optional<std::int64_t> fetches = pasteboard().fetchCount();
    const std::optional<QString> text = pasteboard().text();
    const QList<PasteboardItem> items = pasteboard().items();
    const std::int64_t count = pasteboard().changeCount();
    EXPECT_FALSE(grab.release()) << "a read of our own contents waited for the server";
    EXPECT_EQ(fetches, 0);
    EXPECT_EQ(text, u"ours"_s);
    EXPECT_EQ(items.size(), 1);
    EXPECT_EQ(count, written);
}

// What xclip reads of our contents, target by target: the text under every text target, STRING
// only where the text is Latin-1, the item's own types, the hint only on transient writes, and
// nothing for a target we don't have.
TEST_F(X11PasteboardTest, ServesEachTargetOfOurContentsToAnotherClient) {
    struct Case {
        const char *name;
        QByteArray text;
        Pasteboard::Transient transient;
        QString target;
        std::optional<QByteArray> expected;
    };
    const QByteArray latin = QByteArrayLiteral("caf\xc3\xa9 cr\xc3\xa8me");
    const QByteArray wide = plainBytes; // an em dash: no Latin-1
    const auto no = Pasteboard::Transient::no, yes = Pasteboard::Transient::yes;
    const Case cases[] = {
        {"utf8", wide, no, u"UTF8_STRING"_s, wide},
        {"item type", wide, no, u"text/plain"_s, wide},
        {"charset", wide, no, u"text/plain;charset=utf-8"_s, wide},
        {"html", wide, no, u"text/html"_s, htmlBytes},
        {"latin-1 string", latin, no, u"STRING"_s, QByteArrayLiteral("caf\xe9 cr\xe8me")},
        {"no latin-1 string", wide, no, u"STRING"_s, std::nullopt},
        {"text as string", latin, no, u"TEXT"_s, QByteArrayLiteral("caf\xe9 cr\xe8me")},
        {"text as utf8", wide, no, u"TEXT"_s, wide},
        {"hint when transient", wide, yes, u"x-kde-passwordManagerHint"_s, QByteArrayLiteral("secret")},
        {"no hint otherwise", wide, no, u"x-kde-passwordManagerHint"_s, std::nullopt},
        {"unknown", wide, no, u"image/png"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PasteboardItem item;
        item.set(u"text/plain"_s, c.text);
        item.set(u"text/html"_s, htmlBytes);
        const std::int64_t written = pasteboard().write({item}, c.transient);
        ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
        EXPECT_EQ(xclipRead(c.target), c.expected);
    }

    for (const auto transient : {no, yes}) {
        SCOPED_TRACE(transient == yes ? "transient" : "kept");
        PasteboardItem item;
        item.set(u"text/plain"_s, latin);
        item.set(u"text/html"_s, htmlBytes);
        const std::int64_t written = pasteboard().write({item}, transient);
        ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
        const std::optional<QByteArray> targets = xclipRead(u"TARGETS"_s);
        ASSERT_TRUE(targets);
        QList<QByteArray> listed = targets->trimmed().split('\n');
        std::sort(listed.begin(), listed.end());
        QList<QByteArray> expected{"MULTIPLE",  "STRING",     "TARGETS",
                                   "TEXT",      "TIMESTAMP",  "UTF8_STRING",
                                   "text/html", "text/plain", "text/plain;charset=utf-8"};
        if (transient == yes)
            expected.append("x-kde-passwordManagerHint");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << targets->toStdString();
    }
}

// Another client's requests made by hand, answered on the requestor's window.
struct RawRequestor {
    explicit RawRequestor(const QString &display) : raw(display) {
        window = xcb_generate_id(raw.connection);
        // No events of its own: what the window's mask holds is the owner's.
        xcb_create_window(raw.connection, XCB_COPY_FROM_PARENT, window, raw.root, -1, -1, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        raw.sync();
    }

    void request(const char *target, const char *property, xcb_timestamp_t time = XCB_CURRENT_TIME) {
        xcb_convert_selection(raw.connection, window, raw.atom("CLIPBOARD"), raw.atom(target),
                              property ? raw.atom(property) : xcb_atom_t(XCB_ATOM_NONE), time);
        xcb_flush(raw.connection);
    }
    // The owner's answer while our loop runs (it is ours that answers): the property it names.
    std::optional<xcb_atom_t> answer() {
        std::optional<xcb_atom_t> property;
        processEventsUntil([&] {
            while (xcb_generic_event_t *event = xcb_poll_for_event(raw.connection)) {
                if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                    property = reinterpret_cast<const xcb_selection_notify_event_t *>(event)->property;
                free(event);
            }
            return property.has_value();
        });
        return property;
    }
    struct Value {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray bytes;
    };
    Value property(xcb_atom_t property) {
        auto *r = xcb_get_property_reply(
            raw.connection,
            xcb_get_property(raw.connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        Value value;
        if (r) {
            value.type = r->type;
            value.bytes =
                QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        }
        free(r);
        return value;
    }
    // Every client's event mask on the window: only the owner's here.
    std::uint32_t othersMask() {
        auto *r =
            xcb_get_window_attributes_reply(raw.connection, xcb_get_window_attributes(raw.connection, window), nullptr);
        const std::uint32_t mask = r ? r->all_event_masks : 0;
        free(r);
        return mask;
    }

    RawClient raw;
    xcb_window_t window = 0;
};

// MULTIPLE answers each pair (refusing what we lack in place), a request from before our claim is
// refused, and one at any later time answered.
TEST_F(X11PasteboardTest, AnswersMultipleAndRefusesRequestsFromBeforeOurClaim) {
    RivalOwner watcher(desktop().display());
    PasteboardItem item;
    item.set(u"text/plain"_s, plainBytes);
    item.set(u"text/html"_s, htmlBytes);
    const std::int64_t written = pasteboard().write({item});
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
    const std::optional<xcb_timestamp_t> claimed = watcher.nextClaimTime();
    ASSERT_TRUE(claimed);

    RawRequestor requestor(desktop().display());
    RawClient &raw = requestor.raw;
    const xcb_atom_t pairs[] = {raw.atom("UTF8_STRING"), raw.atom("_P1"),       raw.atom("image/png"),
                                raw.atom("_P2"),         raw.atom("text/html"), raw.atom("_P3")};
    raw.set(requestor.window, "_PAIRS", raw.atom("ATOM_PAIR"), 32,
            QByteArray(reinterpret_cast<const char *>(pairs), sizeof pairs));
    requestor.request("MULTIPLE", "_PAIRS");
    EXPECT_EQ(requestor.answer(), raw.atom("_PAIRS"));
    const RawRequestor::Value answered = requestor.property(raw.atom("_PAIRS"));
    ASSERT_EQ(answered.bytes.size(), qsizetype(sizeof pairs));
    const auto *list = reinterpret_cast<const xcb_atom_t *>(answered.bytes.constData());
    EXPECT_EQ(list[1], raw.atom("_P1"));
    EXPECT_EQ(list[3], xcb_atom_t(XCB_ATOM_NONE)) << "a target we don't have";
    EXPECT_EQ(list[5], raw.atom("_P3"));
    EXPECT_EQ(requestor.property(raw.atom("_P1")).bytes, plainBytes);
    EXPECT_EQ(requestor.property(raw.atom("_P1")).type, raw.atom("UTF8_STRING"));
    EXPECT_EQ(requestor.property(raw.atom("_P3")).bytes, htmlBytes);

    struct Case {
        const char *name;
        xcb_timestamp_t time;
        bool answered;
    };
    for (const Case &c : {Case{"before the claim", *claimed - 1, false}, Case{"at the claim", *claimed, true},
                          Case{"any time now", XCB_CURRENT_TIME, true}}) {
        SCOPED_TRACE(c.name);
        requestor.request("UTF8_STRING", "_P4", c.time);
        EXPECT_EQ(requestor.answer(), c.answered ? raw.atom("_P4") : xcb_atom_t(XCB_ATOM_NONE));
    }
}

// Contents over the size of one request go by INCR: xclip takes them byte for byte. A requestor
// that stops taking the parts is dropped at its deadline (the owner's events on its window put
// back) while the loop runs on, and the next paste works.
TEST_F(X11PasteboardTest, LargeContentsGoByIncrAndAStalledRequestorIsDropped) {
    X11Pasteboard::ServeLimits limits;
    limits.incrAbove = 4096;
    limits.perChunk = Clock::milliseconds(300);
    pasteboard().setServeLimits(limits);
    QByteArray large;
    for (int i = 0; large.size() < 300000; ++i)
        large += QByteArray::number(i) + " Gr\xc3\xbc\xc3\x9f"
                                         "e \xe2\x80\x94 ";
    PasteboardItem item;
    item.set(u"text/plain"_s, large);
    const std::int64_t written = pasteboard().write({item});
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), large);
    EXPECT_EQ(xclipRead(u"text/plain"_s), large);

    RawRequestor stalled(desktop().display());
    std::optional<StallWatch> watch(std::in_place, Clock::milliseconds(20), Clock::system());
    stalled.request("UTF8_STRING", "_DATA");
    ASSERT_EQ(stalled.answer(), stalled.raw.atom("_DATA"));
    const RawRequestor::Value started = stalled.property(stalled.raw.atom("_DATA"));
    EXPECT_EQ(started.type, stalled.raw.atom("INCR"));
    EXPECT_NE(stalled.othersMask() & XCB_EVENT_MASK_PROPERTY_CHANGE, 0u) << "the owner follows the transfer";
    // The first part is asked for, and then nothing more.
    xcb_delete_property(stalled.raw.connection, stalled.window, stalled.raw.atom("_DATA"));
    stalled.raw.sync();
    Clock &clock = Clock::system();
    const Clock::Duration since = clock.now();
    EXPECT_TRUE(processEventsUntil([&] { return stalled.othersMask() == 0; }, 3000)) << "never dropped";
    EXPECT_GE(clock.now() - since, limits.perChunk - Clock::milliseconds(50));
    EXPECT_LT(watch->longest(), limits.perChunk) << "the loop waited for the requestor";
    watch.reset();
    EXPECT_EQ(stalled.property(stalled.raw.atom("_DATA")).bytes.size(), limits.incrAbove) << "the first part only";

    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), large);
}

// When the pasteboard goes, the selection is given up, unless someone else has taken it since.
TEST_F(X11PasteboardTest, GivesUpTheSelectionWhenItGoes) {
    RawClient raw(desktop().display());
    const std::int64_t written = pasteboard().write({PasteboardItem::text(u"ours"_s)});
    ASSERT_TRUE(Testing::runTask(pasteboard().landed(written)));
    ASSERT_NE(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);
    owned.reset();
    ASSERT_TRUE(handled());
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), XCB_WINDOW_NONE);

    owned = std::make_unique<X11Pasteboard>(*connection, Clock::system());
    ASSERT_TRUE(Testing::runTask(owned->landed(owned->write({PasteboardItem::text(u"ours"_s)}))));
    RivalOwner rival(desktop().display());
    ASSERT_TRUE(rival.claimLaterThanAnythingSeen());
    owned.reset();
    EXPECT_EQ(raw.selectionOwner("CLIPBOARD"), rival.window);
}

// Owners that are slow, hung, gone or hostile. The snapshot before a paste never holds up the
// main loop: it ends within its deadline, a timer due every 50 ms keeps firing meanwhile, and
// afterwards the clipboard holds what could be kept, or else the dictated text, never nothing.
struct HostileCase {
    const char *name;
    QStringList owner;        // HostileOwner's arguments; empty: the GTK helper copies, then stops
    bool complete;            // the snapshot holds everything offered
    QByteArray plainAfter;    // UTF8_STRING once the clipboard is given back
    qsizetype plainSizeAfter; // or just its size, for long texts (-1: compare plainAfter)

    friend void PrintTo(const HostileCase &c, std::ostream *os) { *os << c.name; }
};

class X11HostileOwnerTest : public X11PasteboardTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(X11HostileOwnerTest, TheSnapshotKeepsToItsDeadlineAndTheClipboardIsNeverLeftEmpty) {
    const HostileCase &row = GetParam();
    // An owner that hands everything over must not lose a race against the deadline on a loaded
    // machine: those rows read with roomy limits. The late, hung and hostile owners' rows read
    // with the usual ones, which the snapshot must keep to.
    const X11SelectionReader::Limits usual;
    const X11SelectionReader::Limits limits =
        row.complete ? X11SelectionReader::Limits{Clock::seconds(5), Clock::seconds(10), usual.maxBytes} : usual;
    pasteboard().setReadLimits(limits);
    std::unique_ptr<DesktopClient> owner;
    const std::int64_t before = pasteboard().changeCount();
    if (row.owner.isEmpty()) {
        ASSERT_TRUE(gtk->copy({{u"text/plain"_s, QByteArrayLiteral("copied in GTK")}}));
    } else {
        owner = desktop().startHostileOwner(row.owner);
        ASSERT_TRUE(owner) << desktop().lastError().toStdString();
    }
    ASSERT_TRUE(processEventsUntil([&] { return pasteboard().changeCount() > before; }));
    if (row.owner.isEmpty()) {
        ASSERT_EQ(::kill(gtk->pid(), SIGSTOP), 0);
    }

    Clock &clock = Clock::system();
    std::optional<StallWatch> watch(std::in_place, Clock::milliseconds(50), Clock::system());
    ClipboardSwap swap(services, pasteboard());
    const Clock::Duration started = clock.now();
    auto snapshot = Testing::start(swap.take());
    EXPECT_TRUE(processEventsUntil([&] { return snapshot.done(); }, 5000));
    const Clock::Duration took = clock.now() - started;
    // until the next tick, so a stall at the very end shows too
    processEventsUntil([&] { return clock.now() - started >= took + Clock::milliseconds(60); });
    const Clock::Duration longestGap = watch->longest();
    watch.reset();
    if (row.owner.isEmpty())
        ::kill(gtk->pid(), SIGCONT);

    EXPECT_LE(took, limits.whole + Clock::milliseconds(250)) << Clock::toSeconds(took) << " s";
    EXPECT_LT(longestGap, usual.perRequest)
        << "the main loop stalled for " << Clock::toSeconds(longestGap) << " s (waits for a CPU not counted)";
    EXPECT_EQ(swap.isComplete(), row.complete);

    swap.put(u"dictated"_s);
    swap.restore();
    // our claim goes once the loop runs: xclip asks for whatever the restore put there
    ASSERT_TRUE(landed());
    const std::optional<QByteArray> plain = xclipRead(u"UTF8_STRING"_s);
    ASSERT_TRUE(plain) << "the clipboard is never left empty";
    if (row.plainSizeAfter >= 0) {
        EXPECT_EQ(plain->size(), row.plainSizeAfter);
    } else {
        EXPECT_EQ(*plain, row.plainAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Owners, X11HostileOwnerTest,
    ::testing::Values(HostileCase{"Normal", {u"normal"_s}, true, "from the owner", -1},
                      HostileCase{"SlowTargetsInTime", {u"slow-targets"_s, u"100"_s}, true, "from the owner", -1},
                      HostileCase{"SlowTargetsTooLate", {u"slow-targets"_s, u"600"_s}, false, "dictated", -1},
                      HostileCase{"NeverAnswers", {u"silent"_s}, false, "dictated", -1},
                      HostileCase{"TargetsButNoDataFiveFormats", {u"no-data"_s, u"5"_s}, false, "dictated", -1},
                      HostileCase{"TargetsButNoDataTwelveFormats", {u"no-data"_s, u"12"_s}, false, "dictated", -1},
                      HostileCase{"DiesAtTheFirstDataRequest", {u"dies"_s}, false, "dictated", -1},
                      HostileCase{"IncrWithinTheCap", {u"huge"_s, u"1000000"_s}, true, {}, 1000000},
                      HostileCase{"IncrOverTheCap", {u"huge"_s, u"200000000"_s}, false, "dictated", -1},
                      HostileCase{"StoppedGtkOwner", {}, false, "dictated", -1}),
    [](const auto &row) { return std::string(row.param.name); });

// The reader serves any selection: PRIMARY as CLIPBOARD.
TEST_F(X11PasteboardTest, TheReaderReadsPrimaryToo) {
    auto owner = desktop().startHostileOwner({u"--selection"_s, u"PRIMARY"_s, u"normal"_s});
    ASSERT_TRUE(owner) << desktop().lastError().toStdString();
    X11SelectionReader reader(*connection, Clock::system());
    const xcb_atom_t primary = XCB_ATOM_PRIMARY;
    EXPECT_EQ(Testing::runTask(reader.text(primary, roomy)), u"from the owner"_s);
    const X11SelectionReader::Snapshot snapshot = Testing::runTask(reader.snapshot(primary, roomy));
    EXPECT_TRUE(snapshot.complete);
    EXPECT_EQ(snapshot.item.value(u"text/html"_s), QByteArrayLiteral("<b>from the owner</b>"));
}

// The X server's own replies are awaited too: while another client holds a server grab, a snapshot
// ends at its deadline with the main loop running, and once the grab ends the late replies don't
// get mixed into the next snapshot.
TEST_F(X11PasteboardTest, ASnapshotDuringAServerGrabEndsAtItsDeadline) {
    const std::int64_t before = pasteboard().changeCount();
    auto owner = desktop().startHostileOwner({u"normal"_s});
    ASSERT_TRUE(owner) << desktop().lastError().toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return pasteboard().changeCount() > before; }));
    X11SelectionReader reader(*connection, Clock::system());
    const xcb_atom_t clipboard = connection->atom(X11Connection::Atom::clipboard);

    RawClient grabber(desktop().display());
    xcb_grab_server(grabber.connection);
    grabber.sync();
    std::optional<StallWatch> watch(std::in_place, Clock::milliseconds(20), Clock::system());
    auto grabbed = Testing::start(reader.snapshot(clipboard, {}));
    // Only the loop ends the grab: a snapshot waiting for the server would never end.
    const bool ended = processEventsUntil([&] { return grabbed.done(); }, 3000);
    const Clock::Duration longestGap = watch->longest();
    watch.reset();
    xcb_ungrab_server(grabber.connection);
    grabber.sync();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(grabbed.result().complete);
    EXPECT_TRUE(grabbed.result().item.data.isEmpty());
    EXPECT_LT(longestGap, X11SelectionReader::Limits{}.perRequest)
        << "the loop stalled for " << Clock::toSeconds(longestGap) << " s (waits for a CPU not counted)";

    const X11SelectionReader::Snapshot after = Testing::runTask(reader.snapshot(clipboard, roomy));
    EXPECT_TRUE(after.complete);
    EXPECT_EQ(after.item.value(u"text/html"_s), QByteArrayLiteral("<b>from the owner</b>"));
    EXPECT_EQ(after.item.value(Pasteboard::plainTextType), QByteArrayLiteral("from the owner"));
}

// Another client's windows, any of which it makes the owner of the primary selection.
struct PrimaryOwners {
    explicit PrimaryOwners(const QString &display) : raw(display) {}

    xcb_window_t create(xcb_window_t parent) {
        const xcb_window_t window = xcb_generate_id(raw.connection);
        xcb_create_window(raw.connection, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        raw.sync();
        return window;
    }
    xcb_window_t parentOf(xcb_window_t window) {
        auto *tree = xcb_query_tree_reply(raw.connection, xcb_query_tree(raw.connection, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
        free(tree);
        return parent;
    }
    bool own(xcb_window_t owner) {
        xcb_set_selection_owner(raw.connection, owner, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        return raw.selectionOwner("PRIMARY") == owner;
    }
    void setActive(xcb_window_t window) { raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window}); }

    RawClient raw;
};

// The primary selection is the focused window's when its owner's window is that window or inside
// it, whether the active window is asked of the server or followed; a change of the active window
// made while the question waits counts.
TEST_F(X11PasteboardTest, ThePrimarySelectionIsTheFocusedWindowsOnlyFromInsideIt) {
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());
    ASSERT_TRUE(user.activate(gtk->window()));
    PrimaryOwners other(desktop().display());
    const xcb_window_t focused = gtk->window();
    const xcb_window_t child = other.create(focused), grandchild = other.create(child);
    const xcb_window_t elsewhere = other.create(other.raw.root), frame = other.parentOf(focused);
    struct Case {
        const char *name;
        xcb_window_t owner;
        bool held;
    };
    const Case cases[] = {
        {"the focused window", focused, true},      {"a child of it", child, true},
        {"a child of its child", grandchild, true}, {"the window manager's frame around it", frame, false},
        {"another window", elsewhere, false},       {"nobody", XCB_WINDOW_NONE, false},
    };
    for (const bool followed : {false, true}) {
        SCOPED_TRACE(followed ? "active window followed" : "active window asked");
        ManualClock clock;
        X11Pasteboard primary(*connection, clock, X11Pasteboard::Selection::primary);
        std::optional<X11ActiveWindow> follower;
        if (followed) {
            follower.emplace(*connection);
            primary.setFollowed(&*follower);
            ASSERT_TRUE(processEventsUntil([&] { return follower->activeWindow() == focused; }));
        }
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(other.own(c.owner));
            EXPECT_EQ(heldByFocusedWindow(primary, clock), c.held);
        }

        // The active window moves elsewhere while the question waits for the server: the answer is
        // the server's when it answers, not what was followed when the question began.
        ASSERT_TRUE(other.own(child));
        if (follower) {
            ASSERT_EQ(follower->activeWindow(), focused);
        }
        std::optional<WatchedServerGrab> grab(std::in_place, desktop().display());
        auto asking = Testing::start(primary.isHeldByFocusedWindow());
        grab->grabber().setCardinals(grab->grabber().root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {elsewhere});
        EXPECT_FALSE(grab->release()) << "the question waited for the server";
        grab.reset();
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            return asking.done();
        }));
        EXPECT_FALSE(asking.result()) << "the active window moved on meanwhile";
        other.setActive(focused);
        EXPECT_EQ(heldByFocusedWindow(primary, clock), true) << "and back";
    }
}

// The question waits for the server without holding up the loop: while another client holds a
// server grab a timer keeps firing, and the answer comes once the grab ends, or is false at the
// deadline when the grab outlasts it; the next question has its own answers.
TEST_F(X11PasteboardTest, WhoHoldsThePrimarySelectionIsAskedWithoutHoldingUpTheLoopDuringAGrab) {
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());
    ASSERT_TRUE(user.activate(gtk->window()));
    PrimaryOwners other(desktop().display());
    // the walk up from the owner takes a reply of its own
    ASSERT_TRUE(other.own(other.create(gtk->window())));
    struct Case {
        const char *name;
        bool grabOutlastsTheDeadline;
        bool held;
    };
    for (const Case &c :
         {Case{"the grab ends first", false, true}, Case{"the grab outlasts the deadline", true, false}}) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        X11Pasteboard primary(*connection, clock, X11Pasteboard::Selection::primary);
        std::optional<WatchedServerGrab> grab(std::in_place, desktop().display());
        auto asking = Testing::start(primary.isHeldByFocusedWindow());
        int ticks = 0;
        RepeatingTimer ticker;
        ticker.start(Clock::system(), Clock::milliseconds(50), [&] { ++ticks; });
        EXPECT_TRUE(processEventsUntil([&] {
            clock.runDue();
            return ticks >= 3 || asking.done();
        }));
        EXPECT_FALSE(asking.done()) << "answered while the server held every request";
        if (c.grabOutlastsTheDeadline) {
            clock.advance(X11Pasteboard::focusedOwnerTimeout);
            EXPECT_TRUE(asking.done()) << "still waiting at the deadline";
        }
        EXPECT_FALSE(grab->release()) << "the question waited for the server";
        grab.reset();
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            return asking.done();
        }));
        EXPECT_EQ(asking.result(), c.held);
        EXPECT_EQ(heldByFocusedWindow(primary, clock), true) << "asked again after the grab";
    }
}

TEST(X11SelectionFormats, KeepsTheTextOnceAndLeavesOutProtocolTargetsAndOtherImageEncodings) {
    using F = QList<std::pair<QByteArray, QString>>;
    EXPECT_EQ(X11SelectionReader::formatsWorthKeeping({"TARGETS", "TIMESTAMP", "STRING", "text/plain", "UTF8_STRING",
                                                       "text/html", "image/png", "image/bmp", "MULTIPLE"}),
              (F{{"UTF8_STRING", u"text/plain"_s}, {"text/html", u"text/html"_s}, {"image/png", u"image/png"_s}}));
    EXPECT_EQ(X11SelectionReader::formatsWorthKeeping({"TARGETS", "STRING", "COMPOUND_TEXT", "image/bmp"}),
              (F{{"STRING", u"STRING"_s}, {"image/bmp", u"image/bmp"_s}}))
        << "Latin-1 text kept as such; without PNG the picture is kept as offered";
}

} // namespace
