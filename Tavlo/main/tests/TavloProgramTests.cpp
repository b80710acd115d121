// The built program as the user starts it: headless on the simulated desktop, and on the private
// X desktop. Each run gets its own home, data, state, configuration and runtime folders.
#include "Testing/Desktop/ChildProcess.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <sys/wait.h>

using namespace Testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString program = QString::fromUtf8(TAVLO_PROGRAM);
const QString launchPrefix = u"launch: "_s;

// One user's folders, empty at first.
class Home {
public:
    Home() {
        for (const QString &name : {u"home"_s, u"data"_s, u"state"_s, u"config"_s, u"runtime"_s})
            QDir(m_dir.path()).mkpath(name);
        QFile::setPermissions(path(u"runtime"_s),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString path(const QString &name) const { return m_dir.path() + u'/' + name; }
    QString logFile() const { return path(u"state/Tavlo/tavlo.log"_s); }
    QString settingsFile() const { return path(u"data/Tavlo/settings.json"_s); }
    QString historyFile() const { return path(u"data/Tavlo/history.json"_s); }
    // Where a run's standard error goes.
    QString errorFile(int run) const { return path(u"stderr-%1.txt"_s.arg(run)); }

    void setDefault(const QString &key, const QString &value) const {
        QDir(path(u"config"_s)).mkpath(u"Tavlo"_s);
        QFile file(path(u"config/Tavlo/Tavlo.conf"_s));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("[General]\n" + key.toUtf8() + '=' + value.toUtf8() + '\n');
    }

    // The variables of a run: the sanitizers' and PATH from this process, no session bus, no
    // display unless `base` has one.
    QProcessEnvironment environment(QProcessEnvironment base = {}) const {
        const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
        for (const QString &name : {u"PATH"_s, u"ASAN_OPTIONS"_s, u"LSAN_OPTIONS"_s, u"UBSAN_OPTIONS"_s}) {
            if (own.contains(name))
                base.insert(name, own.value(name));
        }
        base.insert(u"HOME"_s, path(u"home"_s));
        base.insert(u"XDG_DATA_HOME"_s, path(u"data"_s));
        base.insert(u"XDG_STATE_HOME"_s, path(u"state"_s));
        base.insert(u"XDG_CONFIG_HOME"_s, path(u"config"_s));
        base.insert(u"XDG_RUNTIME_DIR"_s, path(u"runtime"_s));
        base.remove(u"XDG_DATA_DIRS"_s);
        if (!base.contains(u"DISPLAY"_s))
            base.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        return base;
    }

    QString log() const { return readAll(logFile()); }
    QString errors(int run) const { return readAll(errorFile(run)); }

    static QString readAll(const QString &file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
};

QString headless() { return u"--desktop=sim"_s; }

std::unique_ptr<ChildProcess> start(const Home &home, int run, const QStringList &arguments,
                                    const QProcessEnvironment &environment) {
    auto child = std::make_unique<ChildProcess>();
    const std::optional<QString> failure =
        child->start(program, arguments, environment, ChildProcess::Io::none, home.errorFile(run));
    if (failure) {
        ADD_FAILURE() << failure->toStdString();
        return nullptr;
    }
    return child;
}

QProcessEnvironment offscreen(const Home &home) {
    QProcessEnvironment environment = home.environment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

// Waits for the process to end by itself; its exit code, or nothing when it didn't end in time
// or died from a signal.
std::optional<int> exitCode(ChildProcess &child, std::chrono::milliseconds timeout = 20s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (child.isRunning()) {
        if (std::chrono::steady_clock::now() > until)
            return std::nullopt;
        QThread::msleep(20);
    }
    const std::optional<int> status = child.waitStatus();
    if (!status || !WIFEXITED(*status))
        return std::nullopt;
    return WEXITSTATUS(*status);
}

// The first log line starting with `prefix`, once the log has one (or the process ended).
std::optional<QString> waitForLine(const Home &home, ChildProcess &child, const QString &prefix,
                                   std::chrono::milliseconds timeout = 30s) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (const QString &line : home.log().split(u'\n')) {
            // "HH:mm:ss.zzz <message>"
            const QString message = line.section(u' ', 1);
            if (message.startsWith(prefix))
                return message;
        }
        if (!child.isRunning() || std::chrono::steady_clock::now() > until)
            return std::nullopt;
        QThread::msleep(50);
    }
}

// SIGTERM, then the exit code of a clean end.
std::optional<int> terminate(ChildProcess &child) {
    ::kill(child.pid(), SIGTERM);
    return exitCode(child);
}

TEST(TavloProgram, StartsHeadlessAndEndsCleanlyOnSigterm) {
    Home home;
    home.setDefault(u"apiURL"_s, u"https://api.example.test/v1/"_s);
    auto first = start(home, 1, {headless()}, offscreen(home));
    ASSERT_TRUE(first);
    const std::optional<QString> launch = waitForLine(home, *first, launchPrefix);
    ASSERT_TRUE(launch) << home.errors(1).toStdString();
    EXPECT_EQ(*launch, u"launch: microphone=true accessibility=true inputMonitoring=true signedIn=false "
                       u"server=https://api.example.test/v1/ globe=unknown"_s);

    // A second launch hands over to the running one and ends at once.
    auto second = start(home, 2, {headless()}, offscreen(home));
    ASSERT_TRUE(second);
    EXPECT_EQ(exitCode(*second), 0) << home.errors(2).toStdString();
    EXPECT_TRUE(first->isRunning());
    EXPECT_EQ(home.log().count(launchPrefix), 1);

    EXPECT_EQ(terminate(*first), 0) << home.errors(1).toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.settingsFile()));
    EXPECT_TRUE(QFileInfo::exists(home.historyFile()));
}

TEST(TavloProgram, PreviewsTheSampleDictionaryWithoutWritingAnyFile) {
    Home home;
    auto run = start(home, 1, {headless(), u"-previewWords"_s, u"1"_s}, offscreen(home));
    ASSERT_TRUE(run);
    const std::optional<QString> line = waitForLine(home, *run, u"preview: words: "_s);
    ASSERT_TRUE(line) << home.errors(1).toStdString();
    EXPECT_EQ(*line, u"preview: words: \"The Business unit wants the Q3 board deck, and here's "
                     u"https://example.com/in/alex-doe\" cues in vocabulary: true"_s);
    // the store's writing went off before the sample entries came in, and stays off to the end
    EXPECT_EQ(terminate(*run), 0) << home.errors(1).toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.settingsFile()));
    EXPECT_FALSE(QFileInfo::exists(home.historyFile()));
}

TEST(TavloProgram, RefusesToStartWithoutItsDesktop) {
    struct Case {
        const char *name;
        QStringList arguments;
        int code;
        QString error;
    };
    const Case cases[] = {
        {"x11 without a display",
         {u"--desktop=x11"_s},
         1,
         u"Tavlo needs an X11 session (or XWayland with DISPLAY set).\n"_s},
        {"x11 by default", {}, 1, u"Tavlo needs an X11 session (or XWayland with DISPLAY set).\n"_s},
        {"unknown desktop", {u"--desktop=bogus"_s}, 2, u"tavlo: unknown desktop \"bogus\" (x11 or sim)\n"_s},
    };
    int run = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        QProcessEnvironment environment = home.environment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        auto child = start(home, ++run, c.arguments, environment);
        ASSERT_TRUE(child);
        EXPECT_EQ(exitCode(*child), c.code);
        EXPECT_EQ(home.errors(run), c.error);
        // Nothing started or written.
        EXPECT_FALSE(QFileInfo::exists(home.logFile()));
        EXPECT_FALSE(QFileInfo::exists(home.settingsFile()));
        EXPECT_TRUE(QDir(home.path(u"runtime"_s)).isEmpty());
    }
}

// --help and --version answer at once, without a display and without looking for a running
// Tavlo (no lock or socket in the runtime folder); an unknown option ends with the usage.
TEST(TavloProgram, AnswersHelpAndVersionWithoutADisplay) {
    struct Case {
        const char *name;
        QStringList arguments;
        int code;
        QString out;   // a pattern standard output matches
        QString error; // one standard error matches
    };
    const QString usage = u"Usage: tavlo \\[options\\][\\s\\S]*TAVLO_FN_KEY[\\s\\S]*TAVLO_NOTCH[\\s\\S]*"
                          u"TAVLO_GEMINI_DEBUG[\\s\\S]*"_s;
    const Case cases[] = {
        {"help", {u"--help"_s}, 0, u"^"_s + usage + u"$"_s, u"^$"_s},
        {"help among other options",
         {u"--desktop=x11"_s, u"-section"_s, u"home"_s, u"--help"_s},
         0,
         u"^"_s + usage + u"$"_s,
         u"^$"_s},
        {"version", {u"--version"_s}, 0, u"^Tavlo \\d+\\.\\d+\\.\\d+\\n$"_s, u"^$"_s},
        {"an unknown option", {u"--frobnicate"_s}, 2, u"^$"_s, u"^tavlo: unknown option --frobnicate\\n"_s + usage},
        {"an unknown single-dash option",
         {u"-previewPil"_s, u"quick"_s},
         2,
         u"^$"_s,
         u"^tavlo: unknown option -previewPil\\n"_s + usage},
        {"a preview without its value", {u"-previewPill"_s}, 2, u"^$"_s, u"^tavlo: -previewPill needs a value\\n"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        QProcessEnvironment environment = home.environment();
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, c.arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), c.code);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        const QString error = QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(QRegularExpression(c.out).match(out).hasMatch()) << out.toStdString();
        EXPECT_TRUE(QRegularExpression(c.error).match(error).hasMatch()) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.logFile()));
        EXPECT_TRUE(QDir(home.path(u"runtime"_s)).isEmpty());
    }
}

TEST(TavloProgram, TakesALiveEndpointOnlyOnThisComputer) {
    struct Case {
        QString origin;
        QString line;
    };
    const Case cases[] = {
        {u"ws://127.0.0.1:9"_s, u"live endpoint override: ws://127.0.0.1:9"_s},
        {u"wss://evil.example"_s, u"live endpoint override ignored: only ws:// to this computer"_s},
        {u"ws://10.0.0.1:9"_s, u"live endpoint override ignored: only ws:// to this computer"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.origin.toStdString());
        Home home;
        // A base URL with a password in it is refused, and the password is written nowhere.
        home.setDefault(u"apiURL"_s, u"https://user:secret@api.example.test/v1/"_s);
        QProcessEnvironment environment = offscreen(home);
        environment.insert(u"TAVLO_LIVE_ORIGIN"_s, c.origin);
        auto child = start(home, 1, {headless()}, environment);
        ASSERT_TRUE(child);
        const std::optional<QString> launch = waitForLine(home, *child, launchPrefix);
        ASSERT_TRUE(launch) << home.errors(1).toStdString();
        EXPECT_TRUE(launch->contains(u" server=none "_s)) << launch->toStdString();
        EXPECT_EQ(waitForLine(home, *child, u"live endpoint override"_s), c.line);
        EXPECT_EQ(terminate(*child), 0) << home.errors(1).toStdString();
        EXPECT_FALSE(home.log().contains(u"secret"_s)) << home.log().toStdString();
    }
}

class TavloProgramDesktop : public DesktopTest {};

TEST_F(TavloProgramDesktop, RunsOnTheXDesktopUntilTheSessionEndsIt) {
    Home home;
    auto child = start(home, 1, {}, home.environment(desktop().environment()));
    ASSERT_TRUE(child);
    const std::optional<QString> launch = waitForLine(home, *child, launchPrefix);
    ASSERT_TRUE(launch) << home.errors(1).toStdString();
    EXPECT_TRUE(launch->contains(u" server="_s)) << launch->toStdString();
    // Still up a moment later: it waits for the user.
    QThread::msleep(1000);
    EXPECT_TRUE(child->isRunning()) << home.errors(1).toStdString();
    EXPECT_EQ(terminate(*child), 0) << home.errors(1).toStdString();
    EXPECT_TRUE(QFileInfo::exists(home.settingsFile()));
}

// The key chosen in Settings is kept in Tavlo.conf: the next start puts it in effect, and
// $TAVLO_FN_KEY overrides it for that run alone.
TEST_F(TavloProgramDesktop, StartsWithTheStoredDictationKeyUnlessTheEnvironmentNamesAnother) {
    const struct {
        std::optional<QString> environment;
        QString line;
    } cases[] = {
        {std::nullopt, u"dictation key: Super_R"_s},
        {u"Alt_L"_s, u"dictation key: Alt_L (from TAVLO_FN_KEY)"_s},
        {u"Nonsense"_s, u"dictation key: Super_R (TAVLO_FN_KEY names no key: Nonsense)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        Home home;
        home.setDefault(u"dictationKey"_s, u"Super_R"_s);
        QProcessEnvironment environment = home.environment(desktop().environment());
        if (c.environment)
            environment.insert(u"TAVLO_FN_KEY"_s, *c.environment);
        auto child = start(home, 1, {}, environment);
        ASSERT_TRUE(child);
        EXPECT_EQ(waitForLine(home, *child, u"dictation key: "_s), c.line) << home.errors(1).toStdString();
        const std::optional<QString> launch = waitForLine(home, *child, launchPrefix);
        ASSERT_TRUE(launch) << home.errors(1).toStdString();
        // the one line says it: nothing else names another key
        EXPECT_EQ(home.log().count(u"TAVLO_FN_KEY"_s), c.environment ? 1 : 0) << home.log().toStdString();
        // nothing else on the private desktop holds a shortcut on the key
        EXPECT_TRUE(launch->contains(u" globe=doNothing"_s)) << launch->toStdString();
        EXPECT_EQ(terminate(*child), 0) << home.errors(1).toStdString();
    }
}

} // namespace
