// The private desktop the X11 tests stand on: it comes up whole, its clients answer, and it
// leaves nothing running behind.
#include "X11TestSupport.h"

#include "X11ClientSupport.h"

#include "Testing/Desktop/FakeUser.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <memory>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace Testing;
using namespace std::chrono_literals;

namespace {

// A question to a bus through dbus-send, run inside the desktop: the printed value, e.g. "true".
QString busAnswer(PrivateDesktop &desk, const QStringList &arguments) {
    auto client = desk.spawn(QStringLiteral("dbus-send"), QStringList{QStringLiteral("--print-reply")} + arguments);
    if (!client)
        return {};
    QString value;
    while (const std::optional<QString> line = client->readLine(5s)) {
        const QString text = line->trimmed();
        for (const char *prefix : {"string \"", "boolean ", "uint32 "}) {
            if (text.startsWith(QLatin1String(prefix)))
                value = text.mid(qsizetype(std::strlen(prefix))).remove(QLatin1Char('"'));
        }
    }
    return value;
}

QString registryOwnerPid(PrivateDesktop &desk) {
    return busAnswer(desk, {QStringLiteral("--bus=") + desk.accessibilityBusAddress(),
                            QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                            QStringLiteral("string:org.a11y.atspi.Registry")});
}

// What a root window property or selection says, read on a connection of the test's own.
struct RootReader : RawClient {
    using RawClient::RawClient;
    xcb_window_t windowProperty(const char *name) {
        auto *r = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom(name), XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t w = 0;
        if (r && xcb_get_property_value_length(r) >= 4)
            w = *static_cast<xcb_window_t *>(xcb_get_property_value(r));
        free(r);
        return w;
    }
    // WM_CLASS: the instance and the class, NUL-separated.
    QByteArray wmClass(xcb_window_t window) {
        auto *r = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
        QByteArray value;
        if (r)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        free(r);
        return value;
    }
};

class TestDesktopTest : public Testing::DesktopTest {};

} // namespace

TEST_F(TestDesktopTest, ComesUpWithWindowManagerCompositorAndAccessibilityBus) {
    PrivateDesktop &desk = desktop();
    EXPECT_TRUE(desk.display().startsWith(QLatin1Char(':')));
    RootReader reader(desk.display());
    EXPECT_NE(reader.windowProperty("_NET_SUPPORTING_WM_CHECK"), 0u);

    EXPECT_EQ(reader.selectionOwner("_NET_WM_CM_S0"), 0u);
    const std::optional<QString> compositor = desk.startCompositor();
    ASSERT_FALSE(compositor) << compositor->toStdString();
    EXPECT_NE(reader.selectionOwner("_NET_WM_CM_S0"), 0u);

    EXPECT_FALSE(desk.accessibilityBusAddress().isEmpty());
    EXPECT_EQ(busAnswer(desk, {QStringLiteral("--bus=") + desk.accessibilityBusAddress(),
                               QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                               QStringLiteral("string:org.a11y.atspi.Registry")}),
              QStringLiteral("true"));

    const QProcessEnvironment env = desk.environment();
    EXPECT_EQ(env.value(QStringLiteral("DISPLAY")), desk.display());
    EXPECT_EQ(env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")), desk.busAddress());
    EXPECT_EQ(env.value(QStringLiteral("GSETTINGS_BACKEND")), QStringLiteral("memory"));
    EXPECT_FALSE(env.contains(QStringLiteral("WAYLAND_DISPLAY")));
    EXPECT_EQ(env.value(QStringLiteral("HOME")), desk.home());
    EXPECT_TRUE(env.value(QStringLiteral("XDG_CONFIG_HOME")).startsWith(desk.home()));
    const QFileInfo runtime(env.value(QStringLiteral("XDG_RUNTIME_DIR")));
    EXPECT_TRUE(runtime.isDir());
    EXPECT_EQ(runtime.permissions() & 0x0077, QFileDevice::Permissions());
    // The test process itself runs inside it.
    EXPECT_EQ(qEnvironmentVariable("DISPLAY"), desk.display());
}

TEST_F(TestDesktopTest, BothFieldHelpersAnswerTheProtocol) {
    PrivateDesktop &desk = desktop();
    FakeUser user(desk.display());
    ASSERT_TRUE(user.isConnected());
    const QString text = QStringLiteral("grüß 😀 ok");
    RootReader reader(desk.display());
    struct Case {
        const char *name;
        std::function<std::unique_ptr<FieldsClient>()> start;
        QByteArray wmClass;
    };
    const Case cases[] = {
        {"gtk", [&] { return desk.startGtkFields(); }, QByteArray("tavlo-gtk-fields\0", 17)},
        {"qt", [&] { return desk.startQtFields(); }, QByteArray("QtFields\0", 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<FieldsClient> fields = c.start();
        ASSERT_TRUE(fields) << desk.lastError().toStdString();
        EXPECT_NE(fields->window(), 0u);
        EXPECT_TRUE(reader.wmClass(fields->window()).startsWith(c.wmClass))
            << reader.wmClass(fields->window()).toStdString();
        EXPECT_TRUE(user.activate(fields->window()));

        // Focus first: Qt drops a line edit's selection when the focus leaves it.
        ASSERT_TRUE(fields->focus(QStringLiteral("password")));
        ASSERT_TRUE(fields->set(QStringLiteral("entry"), text));
        // Characters, not UTF-16 units: the emoji is one.
        ASSERT_TRUE(fields->select(QStringLiteral("entry"), 3, 7));
        ASSERT_TRUE(fields->set(QStringLiteral("text"), QStringLiteral("ä😀")));
        ASSERT_TRUE(fields->select(QStringLiteral("text"), 2, 2));
        const std::optional<QJsonObject> dump = fields->dump();
        ASSERT_TRUE(dump);
        const QJsonObject entry = dump->value(QStringLiteral("entry")).toObject();
        EXPECT_EQ(entry.value(QStringLiteral("value")).toString(), text);
        EXPECT_EQ(entry.value(QStringLiteral("start")).toInt(), 3);
        EXPECT_EQ(entry.value(QStringLiteral("end")).toInt(), 7);
        const QJsonObject area = dump->value(QStringLiteral("text")).toObject();
        EXPECT_EQ(area.value(QStringLiteral("value")).toString(), QStringLiteral("ä😀"));
        EXPECT_EQ(area.value(QStringLiteral("start")).toInt(), 2);
        EXPECT_EQ(area.value(QStringLiteral("end")).toInt(), 2);
        EXPECT_EQ(dump->value(QStringLiteral("focus")).toString(), QStringLiteral("password"));

        // Real keys from the user land in the focused field.
        ASSERT_TRUE(fields->focus(QStringLiteral("entry")));
        ASSERT_TRUE(fields->set(QStringLiteral("entry"), QString()));
        const double beforeTyping =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        ASSERT_TRUE(user.type(QStringLiteral("Hi there!")));
        EXPECT_EQ(fields->waitForValue(QStringLiteral("entry"), QStringLiteral("Hi there!")),
                  QStringLiteral("Hi there!"));
        // the helper's clock is ours: the change is stamped after we began typing
        EXPECT_GE(fields->changedAt(QStringLiteral("entry")).value_or(0), beforeTyping);

        EXPECT_EQ(fields->request(QStringLiteral("bogus")).value_or(QString()).left(5), QStringLiteral("error"));
        EXPECT_TRUE(fields->grab());
        EXPECT_TRUE(fields->ungrab());
        // A frozen helper answers nothing until its main loop runs again.
        ASSERT_TRUE(fields->freeze(1.5));
        ASSERT_TRUE(fields->writeLine(QStringLiteral("dump")));
        EXPECT_FALSE(fields->readLine(300ms));
        EXPECT_TRUE(fields->readLine(10s).value_or(QString()).startsWith(QLatin1Char('{')));
        fields->stop();
        EXPECT_FALSE(fields->isRunning());
    }
}

// Both terminals as they come: xterm pastes the primary selection with Shift+Insert, st the
// clipboard with Ctrl+Shift+V.
TEST_F(TestDesktopTest, TerminalsRecordKeysAndPasteTheSelectionsBytes) {
    PrivateDesktop &desk = desktop();
    FakeUser user(desk.display());
    std::unique_ptr<FieldsClient> owner = desk.startGtkFields();
    ASSERT_TRUE(owner) << desk.lastError().toStdString();
    struct Case {
        const char *name;
        PrivateDesktop::Terminal terminal;
        bool primary;
        std::vector<FakeUser::Keysym> modifiers;
        FakeUser::Keysym key;
    };
    const Case cases[] = {
        {"xterm", PrivateDesktop::Terminal::xterm, true, {0xffe1 /* Shift_L */}, 0xff63 /* Insert */},
        {"st", PrivateDesktop::Terminal::st, false, {0xffe3 /* Control_L */, 0xffe1}, 'V'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<XtermClient> terminal = desk.startTerminal(c.terminal);
        ASSERT_TRUE(terminal) << desk.lastError().toStdString();
        ASSERT_TRUE(user.activate(terminal->window()));

        // Raw mode: Ctrl+C is the byte, not an interrupt, and nothing is echoed or buffered.
        ASSERT_TRUE(user.type(QStringLiteral("ab")));
        ASSERT_TRUE(user.chord({0xffe3 /* Control_L */}, 'c'));
        EXPECT_EQ(terminal->waitForBytes(3), QByteArray("ab\x03"));

        const QByteArray pasted = QStringLiteral("grüß 😀").toUtf8();
        const QList<std::pair<QString, QByteArray>> items{{QStringLiteral("UTF8_STRING"), pasted},
                                                          {QStringLiteral("text/plain;charset=utf-8"), pasted}};
        ASSERT_TRUE(c.primary ? owner->copyPrimary(items) : owner->copy(items));
        ASSERT_TRUE(user.activate(terminal->window()));
        ASSERT_TRUE(user.chord(c.modifiers, c.key));
        EXPECT_EQ(terminal->waitForBytes(3 + pasted.size()), QByteArray("ab\x03") + pasted);
        EXPECT_TRUE(terminal->isRunning());
    }
}

TEST_F(TestDesktopTest, StopsEveryProcessItStartedAndRunsBesideAnother) {
    PrivateDesktop first;
    const std::optional<QString> failure = first.start();
    ASSERT_FALSE(failure) << failure->toStdString();
    PrivateDesktop second;
    const std::optional<QString> secondFailure =
        second.start({.windowManager = false, .sessionBus = false, .accessibility = false});
    ASSERT_FALSE(secondFailure) << secondFailure->toStdString();
    EXPECT_NE(first.display(), second.display());
    EXPECT_NE(first.display(), desktop().display());
    EXPECT_NE(second.display(), desktop().display());
    EXPECT_TRUE(FakeUser(second.display()).sync());

    ASSERT_FALSE(first.startCompositor());
    std::unique_ptr<DesktopClient> client = first.spawn(QStringLiteral("sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(client);
    bool ok = false;
    const pid_t registry = registryOwnerPid(first).toInt(&ok);
    ASSERT_TRUE(ok) << "the registry's pid";
    EXPECT_TRUE(first.startedPids().contains(registry));
    const QList<pid_t> pids = first.startedPids();
    // Xvfb, openbox, dbus-daemon, the launcher and its bus, the registry, picom, the client
    // (and the dbus-send calls the test made).
    EXPECT_GE(pids.size(), 8);
    const pid_t server = pids.at(0), windowManager = pids.at(1);

    // Losing parts of the desktop stops those and nothing else.
    first.stopAccessibility();
    EXPECT_FALSE(processAlive(registry));
    EXPECT_TRUE(first.accessibilityBusAddress().isEmpty());
    first.stopWindowManager();
    EXPECT_FALSE(processAlive(windowManager));
    EXPECT_TRUE(processAlive(server));
    EXPECT_TRUE(client->isRunning());

    first.stop();
    for (const pid_t pid : pids)
        EXPECT_FALSE(processAlive(pid)) << pid;
    EXPECT_FALSE(client->isRunning());
    // The other one is untouched.
    EXPECT_TRUE(FakeUser(second.display()).sync());
}

TEST_F(TestDesktopTest, MissingProgramSkipsUnlessTheDesktopIsRequired) {
    QTemporaryDir emptyPath;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    struct Case {
        const char *require;
        bool exitsFailed;
    };
    for (const Case c : {Case{"", false}, Case{"1", true}}) {
        SCOPED_TRACE(c.require);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), emptyPath.path());
        env.insert(QStringLiteral("TAVLO_REQUIRE_DESKTOP"), QString::fromLatin1(c.require));
        ChildProcess child;
        const std::optional<QString> failed = child.start(
            self,
            {QStringLiteral("--gtest_filter=TestDesktopTest.ComesUpWithWindowManagerCompositorAndAccessibilityBus")},
            env, ChildProcess::Io::lines, emptyPath.filePath(QStringLiteral("stderr")));
        ASSERT_FALSE(failed);
        QByteArray output;
        while (const std::optional<QByteArray> line = child.readLine(30s))
            output += *line + '\n';
        child.stop();
        QFile errors(emptyPath.filePath(QStringLiteral("stderr")));
        ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
        output += errors.readAll();
        errors.remove();
        const std::optional<int> status = child.waitStatus();
        ASSERT_TRUE(status && WIFEXITED(*status)) << output.toStdString();
        EXPECT_TRUE(output.contains("Xvfb is not installed")) << output.toStdString();
        if (c.exitsFailed) {
            EXPECT_NE(WEXITSTATUS(*status), 0);
        } else {
            EXPECT_EQ(WEXITSTATUS(*status), 0);
            EXPECT_TRUE(output.contains("[  SKIPPED ]")) << output.toStdString();
        }
    }
}
