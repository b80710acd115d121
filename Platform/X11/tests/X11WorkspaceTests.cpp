#include "Platform/X11/X11Workspace.h"

#include "X11ClientSupport.h"

#include "Base/Diagnostics.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11Input.h"
#include "Platform/X11/X11Windows.h"
#include "Testing/Desktop/FakeUser.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

// The class the window's client wrote into WM_CLASS, as xprop shows it.
std::optional<QString> xpropClass(std::uint32_t window) {
    const auto out = runOutside(u"xprop"_s, {u"-id"_s, QString::number(window), u"WM_CLASS"_s});
    if (!out)
        return std::nullopt;
    // WM_CLASS(STRING) = "instance", "Class"
    const QList<QByteArray> parts = out->trimmed().split('"');
    if (parts.size() < 4)
        return std::nullopt;
    return QString::fromLatin1(parts[3]);
}

class X11WorkspaceTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
        user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(user->isConnected());
    }

    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<FakeUser> user;
};

TEST_F(X11WorkspaceTest, TheFrontmostApplicationIsTheActiveWindowsClient) {
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    auto qt = desktop().startQtFields();
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();

    X11Workspace workspace(*connection);
    struct Client {
        const char *name;
        DesktopClient *client;
        std::optional<QString> wmClass;
    };
    const QList<Client> clients{{"GTK", gtk.get(), xpropClass(gtk->window())},
                                {"Qt", qt.get(), xpropClass(qt->window())},
                                {"xterm", xterm.get(), u"XTerm"_s}};
    for (const Client &c : clients) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.wmClass);
        ASSERT_TRUE(user->activate(c.client->window()));
        const auto front = workspace.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, c.client->pid());
        EXPECT_EQ(front->bundleID, c.wmClass);
        EXPECT_EQ(front->localizedName, c.wmClass) << "no desktop entry: the class";
    }
    EXPECT_EQ(xpropClass(xterm->window()), u"XTerm"_s);

    // Each helper once, however many windows it has.
    const QList<RunningApplication> running = workspace.runningApplications();
    for (const Client &c : clients) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::count_if(running.begin(), running.end(),
                                [&](const RunningApplication &app) { return app.pid == c.client->pid(); }),
                  1);
        EXPECT_EQ(workspace.runningApplication(c.client->pid())->bundleID, c.wmClass);
    }

    // Without _NET_WM_PID (or with one that isn't a single CARDINAL), the server's record of the
    // client's process answers.
    RawClient raw(desktop().display());
    ASSERT_TRUE(user->activate(gtk->window()));
    for (const char *how : {"removed", "as a string", "two values", "as a window"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        if (h == "removed")
            ASSERT_TRUE(
                runOutside(u"xprop"_s, {u"-id"_s, QString::number(gtk->window()), u"-remove"_s, u"_NET_WM_PID"_s}));
        else if (h == "as a string")
            raw.set(gtk->window(), "_NET_WM_PID", XCB_ATOM_STRING, 8, QByteArrayLiteral("1"));
        else if (h == "two values")
            raw.setCardinals(gtk->window(), "_NET_WM_PID", XCB_ATOM_CARDINAL, {1, 1});
        else
            raw.setCardinals(gtk->window(), "_NET_WM_PID", XCB_ATOM_WINDOW, {1});
        const auto front = workspace.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->pid, gtk->pid());
    }

    // Nothing active: nothing frontmost, and no title.
    for (const char *how : {"zero", "removed", "not a window"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        if (h == "zero")
            raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {0});
        else if (h == "removed")
            raw.remove(raw.root, "_NET_ACTIVE_WINDOW");
        else
            raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_CARDINAL, {qt->window()});
        EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
        EXPECT_EQ(workspace.activeWindowTitle(), std::nullopt);
    }
}

// The frontmost application and the chord target answer from the followed active window as the
// server's own properties say, through every change of them, and without asking the server: while
// another client holds a server grab they answer at once.
TEST_F(X11WorkspaceTest, TheFollowedActiveWindowAnswersAsTheServerWithoutAskingIt) {
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    X11ActiveWindow followed(*connection);
    X11Workspace read(*connection), followingWorkspace(*connection);
    followingWorkspace.setFollowed(&followed);
    X11Input readInput(*connection, Clock::system()), followingInput(*connection, Clock::system());
    followingInput.setFollowed(&followed);
    RawClient raw(desktop().display());
    std::unique_ptr<RawClient> later;

    // Each change, then both answer alike once the follower has heard of it.
    struct Change {
        const char *name;
        std::function<void()> make;
        ChordTarget target;
    };
    const QList<Change> changes{
        {"GTK active", [&] { ASSERT_TRUE(user->activate(gtk->window())); }, ChordTarget::application},
        {"xterm active", [&] { ASSERT_TRUE(user->activate(xterm->window())); }, ChordTarget::selectionTerminal},
        {"its class changed",
         [&] { raw.set(xterm->window(), "WM_CLASS", XCB_ATOM_STRING, 8, QByteArrayLiteral("konsole\0Konsole\0")); },
         ChordTarget::terminal},
        {"its class of another type",
         [&] { raw.set(xterm->window(), "WM_CLASS", raw.atom("UTF8_STRING"), 8, QByteArrayLiteral("xterm\0XTerm\0")); },
         ChordTarget::application},
        {"a pid the server tells",
         [&] {
             raw.setCardinals(xterm->window(), "_NET_WM_PID", XCB_ATOM_CARDINAL, {1, 1});
         },
         ChordTarget::application},
        {"no ordinary window",
         [&] {
             raw.setCardinals(xterm->window(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM,
                              {raw.atom("_NET_WM_WINDOW_TYPE_DIALOG")});
         },
         ChordTarget::application},
        {"nothing active", [&] { raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {0}); },
         ChordTarget::application},
        // The window manager can name a window already gone, and a client started later is given the
        // same id (each new GTK helper's first window has the id of the last one's).
        {"a window named after it went, then made again under that id",
         [&] {
             xcb_window_t reused = 0;
             {
                 RawClient gone(desktop().display());
                 reused = xcb_generate_id(gone.connection);
             }
             raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {reused});
             ASSERT_TRUE(processEventsUntil([&] { return followed.activeWindow() == reused; }));
             // Its reads were asked before this and are answered before it.
             bool answered = false;
             connection->replyThen(xcb_get_input_focus_reply, xcb_get_input_focus(connection->xcb()),
                                   [&](X11Connection::Reply<xcb_get_input_focus_reply_t>) { answered = true; });
             connection->flush();
             ASSERT_TRUE(processEventsUntil([&] { return answered; }));
             later = std::make_unique<RawClient>(desktop().display());
             ASSERT_EQ(xcb_generate_id(later->connection), reused) << "the new client has another slot";
             xcb_create_window(later->connection, XCB_COPY_FROM_PARENT, reused, later->root, 0, 0, 10, 10, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
             later->setCardinals(reused, "_NET_WM_PID", XCB_ATOM_CARDINAL, {std::uint32_t(getpid())});
             later->set(reused, "WM_CLASS", XCB_ATOM_STRING, 8, QByteArrayLiteral("reused\0Reused\0"));
             raw.setCardinals(raw.root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {reused});
             // Once it has heard of the change, the follower answers from what it knows.
             ASSERT_TRUE(processEventsUntil(
                 [&] { return followed.activeWindow() == reused && followed.facts(reused) != nullptr; }));
         },
         ChordTarget::application},
        {"GTK again", [&] { ASSERT_TRUE(user->activate(gtk->window())); }, ChordTarget::application},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        const std::optional<RunningApplication> expected = read.frontmostApplication();
        EXPECT_EQ(readInput.frontmostChordTarget(), change.target);
        EXPECT_TRUE(processEventsUntil([&] {
            return followingWorkspace.frontmostApplication() == expected &&
                   followingInput.frontmostChordTarget() == change.target;
        })) << "the follower answers "
            << (followingWorkspace.frontmostApplication() ? "an application" : "none");
    }

    ASSERT_TRUE(user->activate(gtk->window()));
    const std::optional<RunningApplication> front = read.frontmostApplication();
    ASSERT_TRUE(front && front->pid == gtk->pid());
    ASSERT_TRUE(processEventsUntil(
        [&] { return followed.activeWindow() == gtk->window() && followed.facts(gtk->window()) != nullptr; }));
    WatchedServerGrab grab(desktop().display());
    const std::optional<RunningApplication> during = followingWorkspace.frontmostApplication();
    const ChordTarget target = followingInput.frontmostChordTarget();
    EXPECT_FALSE(grab.release()) << "the paste path's questions waited for the server";
    EXPECT_EQ(during, front);
    EXPECT_EQ(target, ChordTarget::application);
}

std::string describe(const QList<RunningApplication> &apps) {
    QStringList parts;
    for (const RunningApplication &app : apps)
        parts << u"%1 %2%3"_s.arg(app.pid).arg(app.bundleID.value_or(u"-"_s),
                                               app.isRegular ? u""_s : u" (not regular)"_s);
    return parts.join(u", "_s).toStdString();
}

// The running applications answer from the followed clients as the server's properties say,
// through every change of them, and without asking the server: while another client holds a
// server grab they answer at once.
TEST_F(X11WorkspaceTest, TheFollowedClientsAnswerTheRunningApplicationsAsTheServerWithoutAskingIt) {
    X11ActiveWindow followed(*connection);
    X11Workspace read(*connection), following(*connection);
    following.setFollowed(&followed);
    auto first = std::make_unique<RawClient>(desktop().display());
    std::unique_ptr<RawClient> next;
    xcb_window_t a = XCB_WINDOW_NONE, b = XCB_WINDOW_NONE;
    const std::int32_t firstPid = 2000000001, nextPid = 2000000002;

    // A window of `client`'s, once the window manager manages it.
    const auto manage = [&](RawClient &client, xcb_window_t window, std::optional<std::int32_t> pid,
                            const QByteArray &wmClass) {
        xcb_create_window(client.connection, XCB_COPY_FROM_PARENT, window, client.root, 0, 0, 40, 40, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid)
            client.setCardinals(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {std::uint32_t(*pid)});
        client.set(window, "WM_CLASS", XCB_ATOM_STRING, 8, wmClass);
        xcb_map_window(client.connection, window);
        client.sync();
        ASSERT_TRUE(processEventsUntil([&] { return X11Windows::clientList(*connection).contains(window); }));
    };
    const auto unlisted = [&](xcb_window_t window) {
        return processEventsUntil([&] { return !X11Windows::clientList(*connection).contains(window); });
    };

    // Each change, then both answer alike once the follower has caught up with the server; the
    // application named is the one the change concerns, as the server has it.
    struct Change {
        const char *name;
        std::function<void()> make;
        std::int32_t pid;
        QString bundleID;
        bool regular;
    };
    const QList<Change> changes{
        {"a client maps a window",
         [&] {
             a = xcb_generate_id(first->connection);
             manage(*first, a, firstPid, QByteArrayLiteral("first\0First\0"));
         },
         firstPid, u"First"_s, true},
        {"a second window of the same process, named by the first",
         [&] {
             b = xcb_generate_id(first->connection);
             manage(*first, b, firstPid, QByteArrayLiteral("second\0Second\0"));
         },
         firstPid, u"First"_s, true},
        {"its class changed",
         [&] { first->set(a, "WM_CLASS", XCB_ATOM_STRING, 8, QByteArrayLiteral("renamed\0Renamed\0")); }, firstPid,
         u"Renamed"_s, true},
        {"one window no ordinary one: the other keeps it regular",
         [&] {
             first->setCardinals(a, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, {first->atom("_NET_WM_WINDOW_TYPE_DIALOG")});
         },
         firstPid, u"Renamed"_s, true},
        {"its ordinary window destroyed",
         [&] {
             xcb_destroy_window(first->connection, b);
             first->sync();
             ASSERT_TRUE(unlisted(b));
         },
         firstPid, u"Renamed"_s, false},
        // The server gives the next client the ids of the last one that went.
        {"a window id reused by the next client after its owner went",
         [&] {
             first.reset();
             ASSERT_TRUE(unlisted(a));
             ASSERT_TRUE(processEventsUntil([&] {
                 const auto clients = followed.clients();
                 return clients && std::none_of(clients->begin(), clients->end(),
                                                [&](const X11ActiveWindow::Client &c) { return c.window == a; });
             }));
             next = std::make_unique<RawClient>(desktop().display());
             ASSERT_EQ(xcb_generate_id(next->connection), a) << "the new client has another slot";
             manage(*next, a, nextPid, QByteArrayLiteral("next\0Next\0"));
         },
         nextPid, u"Next"_s, true},
        {"a client without _NET_WM_PID, known by the server's record",
         [&] { manage(*next, xcb_generate_id(next->connection), std::nullopt, QByteArrayLiteral("nopid\0NoPid\0")); },
         std::int32_t(getpid()), u"NoPid"_s, true},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        if (HasFatalFailure())
            return;
        QList<RunningApplication> expected;
        QList<RunningApplication> answered;
        EXPECT_TRUE(processEventsUntil([&] {
            expected = read.runningApplications();
            answered = following.runningApplications();
            return followed.clients() && answered == expected;
        })) << "the server has "
            << describe(expected) << "; the follower answers " << describe(answered);
        const auto app = std::find_if(expected.begin(), expected.end(),
                                      [&](const RunningApplication &r) { return r.pid == change.pid; });
        ASSERT_NE(app, expected.end());
        EXPECT_EQ(app->bundleID, change.bundleID);
        EXPECT_EQ(app->isRegular, change.regular);
    }

    ASSERT_TRUE(processEventsUntil([&] { return followed.clients().has_value(); }));
    const QList<RunningApplication> expected = read.runningApplications();
    WatchedServerGrab grab(desktop().display());
    const QList<RunningApplication> during = following.runningApplications();
    EXPECT_FALSE(grab.release()) << "the running applications waited for the server";
    EXPECT_EQ(during, expected) << "the server has " << describe(expected) << "; the follower answers "
                                << describe(during);
}

TEST_F(X11WorkspaceTest, AFirmActivationWinsOverTheFocusedApplication) {
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    ASSERT_TRUE(user->activate(xterm->window()));

    // A pager's view of the request: clients that watch the root's substructure see the message
    // the window manager is sent.
    RawClient raw(desktop().display());
    const std::uint32_t watch = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(raw.connection, raw.root, XCB_CW_EVENT_MASK, &watch);
    raw.sync();
    const xcb_atom_t activeAtom = raw.atom("_NET_ACTIVE_WINDOW");

    X11Workspace workspace(*connection);
    const std::optional<xcb_timestamp_t> before = connection->serverTime();
    workspace.activateFirmly(gtk->window());
    const std::optional<xcb_timestamp_t> after = connection->serverTime();
    EXPECT_TRUE(processEventsUntil([&] { return user->activeWindow() == gtk->window(); }, 1000));
    ASSERT_TRUE(before && after);
    std::optional<xcb_client_message_event_t> request;
    raw.sync();
    while (xcb_generic_event_t *event = xcb_poll_for_event(raw.connection)) {
        const auto &message = *reinterpret_cast<const xcb_client_message_event_t *>(event);
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message.type == activeAtom)
            request = message;
        free(event);
    }
    ASSERT_TRUE(request);
    EXPECT_EQ(request->window, gtk->window());
    EXPECT_EQ(request->data.data32[0], 2u) << "a pager's request";
    EXPECT_LE(*before, request->data.data32[1]);
    EXPECT_LE(request->data.data32[1], *after);
    EXPECT_EQ(request->data.data32[2], xterm->window()) << "the window active before";

    // Raised too: the top of the window manager's stacking order.
    auto *reply = xcb_get_property_reply(
        raw.connection,
        xcb_get_property(raw.connection, 0, raw.root, raw.atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 0, 64),
        nullptr);
    ASSERT_NE(reply, nullptr);
    const int count = xcb_get_property_value_length(reply) / 4;
    const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    const xcb_window_t top = count > 0 ? windows[count - 1] : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    EXPECT_EQ(top, gtk->window());

    // Ids that are no X window are dropped without a request.
    workspace.activateFirmly(0);
    workspace.activateFirmly(std::uint64_t{1} << 40);
    EXPECT_FALSE(connection->isBroken());
    EXPECT_EQ(user->activeWindow(), gtk->window());
}

TEST_F(X11WorkspaceTest, TheNameComesFromTheDesktopEntryOfTheClass) {
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    auto qt = desktop().startQtFields();
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    const auto gtkClass = xpropClass(gtk->window());
    const auto qtClass = xpropClass(qt->window());
    ASSERT_TRUE(gtkClass && qtClass);

    const QString applications = qEnvironmentVariable("XDG_DATA_HOME") + u"/applications"_s;
    ASSERT_TRUE(QDir().mkpath(applications + u"/sub"_s));
    const auto writeEntry = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // By StartupWMClass, under any file name; the name's escapes read as the catalogue reads them.
    writeEntry(applications + u"/sub/fields.desktop"_s,
               "[Desktop Entry]\nType=Application\nName = Fields\\sTest\nName[de]=Felder\nStartupWMClass=" +
                   gtkClass->toUtf8() + "\nExec=true\n[Desktop Action new]\nName=New Window\n");
    // By the file id, the class in lower case.
    writeEntry(applications + u"/"_s + qtClass->toLower() + u".desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Qt Fields Test\nExec=true\n");
    // A repeated group is no part of the entry: its StartupWMClass claims nothing.
    writeEntry(applications + u"/decoy.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Decoy\n[Desktop Entry]\nStartupWMClass=" + qtClass->toUtf8() +
                   "\n");

    X11Workspace workspace(*connection);
    ASSERT_TRUE(user->activate(gtk->window()));
    EXPECT_EQ(workspace.frontmostApplication()->localizedName, u"Fields Test"_s);
    ASSERT_TRUE(user->activate(qt->window()));
    EXPECT_EQ(workspace.frontmostApplication()->localizedName, u"Qt Fields Test"_s);
    EXPECT_EQ(workspace.frontmostApplication()->bundleID, qtClass);

    // Read once per class: a later change of the folder is not seen.
    QFile::remove(applications + u"/"_s + qtClass->toLower() + u".desktop"_s);
    EXPECT_EQ(workspace.frontmostApplication()->localizedName, u"Qt Fields Test"_s);
    EXPECT_EQ(X11Workspace(*connection).frontmostApplication()->localizedName, qtClass);
    QFile::remove(applications + u"/sub/fields.desktop"_s);
    QFile::remove(applications + u"/decoy.desktop"_s);
}

TEST_F(X11WorkspaceTest, ReadsTheActiveWindowsTitle) {
    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    ASSERT_TRUE(user->activate(xterm->window()));
    X11Workspace workspace(*connection);
    const QString window = QString::number(xterm->window());
    const QString inbox = u"Inbox – Gmail"_s;

    // Only xterm's own WM_NAME (the program it runs): as it is.
    ASSERT_TRUE(runOutside(u"xprop"_s, {u"-id"_s, window, u"-remove"_s, u"_NET_WM_NAME"_s}));
    const auto wmName = runOutside(u"xprop"_s, {u"-id"_s, window, u"WM_NAME"_s});
    ASSERT_TRUE(wmName);
    // WM_NAME(STRING) = "python3"
    const QList<QByteArray> quoted = wmName->trimmed().split('"');
    ASSERT_EQ(quoted.size(), 3) << wmName->toStdString();
    ASSERT_FALSE(quoted[1].isEmpty());
    EXPECT_EQ(workspace.activeWindowTitle(), QString::fromLatin1(quoted[1]));

    ASSERT_TRUE(runOutside(u"xdotool"_s, {u"set_window"_s, u"--name"_s, inbox, window}));
    EXPECT_EQ(workspace.activeWindowTitle(), inbox) << "xdotool's _NET_WM_NAME";

    const QString second = u"Posteingang – Gmail ✉"_s;
    ASSERT_TRUE(runOutside(
        u"xprop"_s, {u"-id"_s, window, u"-f"_s, u"_NET_WM_NAME"_s, u"8u"_s, u"-set"_s, u"_NET_WM_NAME"_s, second}));
    EXPECT_EQ(workspace.activeWindowTitle(), second);

    RawClient raw(desktop().display());
    const xcb_atom_t utf8 = raw.atom("UTF8_STRING");
    const QByteArray latin1 = QByteArrayLiteral("caf\xe9");
    const QByteArray utf8Bytes = QByteArrayLiteral("caf\xc3\xa9");
    const QByteArray invalid = QByteArrayLiteral("Inbox \xff\xfe Gmail");
    const QByteArray longTitle(10000, 'x');
    struct Case {
        const char *name;
        const char *property;
        xcb_atom_t type;
        std::uint8_t format;
        QByteArray bytes;
        std::optional<QString> expected;
    };
    const QList<Case> cases{
        {"WM_NAME STRING is Latin-1", "WM_NAME", XCB_ATOM_STRING, 8, latin1, u"café"_s},
        {"WM_NAME UTF8_STRING", "WM_NAME", utf8, 8, utf8Bytes, u"café"_s},
        {"WM_NAME of another type", "WM_NAME", XCB_ATOM_CARDINAL, 8, utf8Bytes, std::nullopt},
        {"WM_NAME of format 32", "WM_NAME", XCB_ATOM_STRING, 32, QByteArrayLiteral("abcd"), std::nullopt},
        {"_NET_WM_NAME STRING is UTF-8", "_NET_WM_NAME", XCB_ATOM_STRING, 8, utf8Bytes, u"café"_s},
        {"_NET_WM_NAME invalid UTF-8", "_NET_WM_NAME", utf8, 8, invalid, u"Inbox \uFFFD\uFFFD Gmail"_s},
        {"_NET_WM_NAME of format 16 falls back", "_NET_WM_NAME", utf8, 16, QByteArrayLiteral("abcd"), u"café"_s},
        {"a long title is cut", "_NET_WM_NAME", utf8, 8, longTitle, QString(4096, u'x')},
    };
    raw.remove(xterm->window(), "_NET_WM_NAME");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        raw.set(xterm->window(), c.property, c.type, c.format, c.bytes);
        EXPECT_EQ(X11Windows::title(*connection, xterm->window()), c.expected);
        EXPECT_EQ(workspace.activeWindowTitle(), c.expected);
        if (QByteArray(c.property) == "_NET_WM_NAME")
            raw.remove(xterm->window(), c.property);
        else
            raw.set(xterm->window(), "WM_NAME", utf8, 8, utf8Bytes);
    }
}

// Stand-ins for the desktop's programs, first in PATH, each writing its arguments to a file.
class Stubs {
public:
    Stubs() : m_path(qgetenv("PATH")) { qputenv("PATH", m_dir.path().toLocal8Bit() + ':' + m_path); }
    ~Stubs() { qputenv("PATH", m_path); }
    void add(const QString &program) {
        const QString path = m_dir.filePath(program);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.part\"\n/bin/mv \"$0.args.part\" "
            "\"$0.args\"\n");
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // The arguments the stub was started with, once it has written them.
    std::optional<QStringList> arguments(const QString &program, int timeoutMs = 5000) const {
        const QString path = m_dir.filePath(program) + u".args"_s;
        if (!processEventsUntil([&] { return QFile::exists(path); }, timeoutMs))
            return std::nullopt;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    // Hides every other program: only the stubs are found.
    void only() { qputenv("PATH", m_dir.path().toLocal8Bit()); }

private:
    QTemporaryDir m_dir;
    QByteArray m_path;
};

TEST_F(X11WorkspaceTest, OpensSettingsAndLinksWithTheDesktopsPrograms) {
    X11Workspace workspace(*connection);
    QStringList log;
    Diagnostics::setSink([&](const QString &line) { log << line; });

    {
        Stubs stubs;
        stubs.add(u"gnome-control-center"_s);
        stubs.add(u"pavucontrol"_s);
        stubs.only();
        EXPECT_TRUE(workspace.openSettings(SettingsPane::microphone));
        EXPECT_EQ(stubs.arguments(u"gnome-control-center"_s), QStringList{u"sound"_s});
        EXPECT_EQ(stubs.arguments(u"pavucontrol"_s, 300), std::nullopt) << "only the first found";
        EXPECT_TRUE(log.isEmpty());

        EXPECT_FALSE(workspace.openSettings(SettingsPane::listenEvents));
        EXPECT_EQ(log.size(), 1);
    }
    {
        Stubs stubs;
        stubs.add(u"xfce4-accessibility-settings"_s);
        stubs.only();
        EXPECT_TRUE(workspace.openSettings(SettingsPane::accessibility));
        EXPECT_EQ(stubs.arguments(u"xfce4-accessibility-settings"_s), QStringList{});
        log.clear();
        EXPECT_FALSE(workspace.openSettings(SettingsPane::keyboard)) << "none of its programs is there";
        EXPECT_EQ(log.size(), 1);
    }
    {
        Stubs stubs;
        stubs.add(u"xdg-open"_s);
        const QUrl url(u"https://example.com/a%20b?q=one&lang=de#top"_s);
        EXPECT_TRUE(workspace.openURL(url));
        EXPECT_EQ(stubs.arguments(u"xdg-open"_s), QStringList{QString::fromLatin1(url.toEncoded())});
        EXPECT_EQ(stubs.arguments(u"xdg-open"_s)->value(0), u"https://example.com/a%20b?q=one&lang=de#top"_s);
    }
    Diagnostics::setSink({});
}

} // namespace

TEST_F(X11WorkspaceTest, AnApplicationIsRegularWhileOneOfItsWindowsIsAnOrdinaryOne) {
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    ASSERT_TRUE(user->activate(gtk->window()));
    X11Workspace workspace(*connection);
    RawClient raw(desktop().display());
    const xcb_atom_t normal = raw.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dock = raw.atom("_NET_WM_WINDOW_TYPE_DOCK");
    const xcb_atom_t utility = raw.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    struct Case {
        const char *types;
        QList<std::uint32_t> atoms; // empty: the property removed
        bool regular;
    };
    for (const Case &c : {Case{"none given", {}, true}, Case{"dock", {dock}, false},
                          Case{"utility then normal", {utility, normal}, true}, Case{"normal", {normal}, true},
                          Case{"utility", {utility}, false}}) {
        SCOPED_TRACE(c.types);
        if (c.atoms.isEmpty())
            raw.remove(gtk->window(), "_NET_WM_WINDOW_TYPE");
        else
            raw.setCardinals(gtk->window(), "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, c.atoms);
        const auto front = workspace.frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->isRegular, c.regular);
        EXPECT_EQ(workspace.runningApplication(gtk->pid())->isRegular, c.regular);
    }
}

TEST_F(X11WorkspaceTest, AQuitRequestClosesTheWindowsOfThatProcessOnly) {
    auto xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    auto gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    X11Workspace workspace(*connection);

    // A process without windows, and no process at all: nothing is sent, nothing breaks.
    workspace.requestQuit(0);
    workspace.requestQuit(std::int32_t(::getpid()));

    // xterm answers the window manager's close request by quitting.
    workspace.requestQuit(std::int32_t(xterm->pid()));
    EXPECT_TRUE(processEventsUntil([&] { return !xterm->isRunning(); }));
    EXPECT_TRUE(gtk->isRunning());
    EXPECT_TRUE(workspace.runningApplication(std::int32_t(gtk->pid())));
}
