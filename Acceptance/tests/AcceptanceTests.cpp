// The tavlo program as a user meets it, on a private X desktop: it starts signed in into the tray,
// a held key dictates into a GTK entry from a real (if tuneful) microphone, a shortcut rewrites
// the selection in a Qt line edit and the changes panel undoes it, Escape drops a dictation, and
// the log keeps no secret and no word said. The phases run in order on one running program; each
// builds on the one before, so the first that fails ends the run.
#include "Acceptance/AppStack.h"
#include "Platform/X11/X11Windows.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>

using namespace Acceptance;
using namespace Qt::StringLiterals;
using Testing::FakeLiveServer;

#ifndef TAVLO_PROGRAM
#define TAVLO_PROGRAM ""
#endif

namespace {

const QString python = u"/usr/bin/python3"_s;
const QString atspiButton = QStringLiteral(TAVLO_TEST_DATA "/atspi_button.py");

bool desktopRequired() { return qgetenv("TAVLO_REQUIRE_DESKTOP") == "1"; }

int partCount() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

class AcceptanceTest : public Testing::DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (!runProgram(python,
                        {u"-c"_s, u"import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"_s},
                        desktop().environment()))
            return unavailable(u"python3-gi with gir1.2-atspi-2.0 is not installed"_s);

        stack = std::make_unique<AppStack>(
            desktop(), Programs{QStringLiteral(TAVLO_PROGRAM), QStringLiteral(TAVLO_KEYCHAIN_PROBE)});
        if (const std::optional<QString> failure = stack->start())
            return unavailable(*failure);
        stack->live.script(FakeLiveServer::Trigger::audioStreamEnd,
                           {FakeLiveServer::Step::send(FakeLiveServer::transcription(u"Um, hello world."_s)),
                            FakeLiveServer::Step::send(FakeLiveServer::generationComplete())});
        stack->backend.rewrite = [](const QJsonObject &) { return u"Hello, world!"_s; };

        user = std::make_unique<Testing::FakeUser>(desktop().display());
        ASSERT_TRUE(user->isConnected());
        // the helpers after accessibility is on: Qt puts its tree on the bus only then
        gtk = desktop().startGtkFields();
        ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
        qt = desktop().startQtFields();
        ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    }

    void TearDown() override {
        if (stack)
            stack->stopApp();
        qt.reset();
        gtk.reset();
        user.reset();
        stack.reset();
    }

    void unavailable(const QString &why) {
        if (desktopRequired())
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }

    // Runs one phase; on a failure inside it, says which phase and shows the end of the log.
    bool phase(const char *name, const std::function<void()> &body) {
        const int before = partCount();
        body();
        if (partCount() == before)
            return true;
        ADD_FAILURE() << "phase \"" << name << "\" failed\n" << stack->tail().toStdString();
        return false;
    }

    // Keeps this process's stand-ins serving while time passes (held keys).
    static void pass(std::chrono::milliseconds time) {
        waitFor([] { return false; }, time);
    }

    static QString valueOf(Testing::FieldsClient &fields) {
        const std::optional<QJsonObject> dump = fields.dump();
        return dump ? dump->value(u"entry"_s).toObject().value(u"value"_s).toString() : u"<no answer>"_s;
    }

    // Polls the field until it reads `expected`; answers what it read last.
    QString waitForValue(Testing::FieldsClient &fields, const QString &expected, std::chrono::milliseconds timeout) {
        QString value;
        waitFor(
            [&] {
                value = valueOf(fields);
                return value == expected;
            },
            timeout);
        return value;
    }

    QStringList linesStartingWith(const QString &prefix) const {
        QStringList out;
        for (const QString &line : stack->logMessages()) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }

    bool logHas(const QString &prefix) const { return !linesStartingWith(prefix).isEmpty(); }

    std::optional<QString> clipboard() {
        const std::optional<QByteArray> out =
            runProgram(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s}, desktop().environment(), 5s);
        return out ? std::optional(QString::fromUtf8(*out)) : std::nullopt;
    }

    std::optional<QString> atspi(const QString &command, const QString &name, double seconds) {
        const std::optional<QByteArray> out =
            runProgram(python, {atspiButton, command, QString::number(stack->appPid()), name, QString::number(seconds)},
                       desktop().environment(), std::chrono::milliseconds(int(seconds * 1000) + 20000));
        return out ? std::optional(QString::fromUtf8(out->trimmed())) : std::nullopt;
    }

    bool activate(Testing::FieldsClient &fields) { return user->activate(fields.window(), 10s); }

    void launch();
    void dictateIntoGtk();
    void transformAndUndoInQt();
    void escape();
    void refusedSession();
    void privateLog();

    std::unique_ptr<AppStack> stack;
    std::unique_ptr<Testing::FakeUser> user;
    std::unique_ptr<Testing::FieldsClient> gtk;
    std::unique_ptr<Testing::FieldsClient> qt;
};

void AcceptanceTest::launch() {
    ASSERT_FALSE(stack->launch(stack->makeHome())) << "the program did not start";
    ASSERT_TRUE(waitFor([&] { return logHas(u"launch: "_s) || !stack->appRunning(); }, 30s)) << "no launch line";
    ASSERT_TRUE(stack->appRunning()) << "the program ended";

    const QString expected =
        u"launch: microphone=true accessibility=true inputMonitoring=true signedIn=true server="_s +
        stack->backend.url().toString() + u" globe=doNothing"_s;
    const QStringList messages = stack->logMessages();
    const qsizetype launchLine = messages.indexOf(expected);
    EXPECT_GE(launchLine, 0) << "expected: " << expected.toStdString()
                             << "\nbut: " << linesStartingWith(u"launch: "_s).join(u'\n').toStdString();
    // the hot keys are registered before the launch line is written
    const qsizetype registered = messages.indexOf(u"shortcuts registered: 3"_s);
    EXPECT_GE(registered, 0) << linesStartingWith(u"shortcuts registered: "_s).join(u'\n').toStdString();
    EXPECT_LT(registered, launchLine);

    EXPECT_TRUE(waitFor([&] { return stack->iconDocked(); }, 30s)) << "the icon never sat in the tray";
    EXPECT_TRUE(stack->mappedWindowsOutsideTray().empty()) << "a window of ours is on screen";
}

void AcceptanceTest::dictateIntoGtk() {
    ASSERT_TRUE(gtk->copy({{u"text/plain"_s, "earlier clip"}}));
    ASSERT_TRUE(activate(*gtk));
    ASSERT_TRUE(gtk->set(u"entry"_s, QString()));
    ASSERT_TRUE(gtk->focus(u"entry"_s));
    const qsizetype insertsBefore = linesStartingWith(u"insert: "_s).size();

    // a short dictation, held as a user might
    ASSERT_TRUE(user->press(XK_Control_R));
    pass(1s);
    ASSERT_TRUE(user->release(XK_Control_R));

    // the cleanup drops the hesitation and a context-less application keeps the formal tone
    EXPECT_EQ(waitForValue(*gtk, u"Hello world."_s, 10s), u"Hello world."_s);
    ASSERT_TRUE(waitFor([&] { return linesStartingWith(u"insert: "_s).size() > insertsBefore; }, 10s))
        << "no insert line";
    const QString insert = linesStartingWith(u"insert: "_s).last();
    const std::optional<QString> helperClass = X11Windows::wmClass(stack->x11(), gtk->window());
    ASSERT_TRUE(helperClass);
    EXPECT_TRUE(insert.startsWith(u"insert: inserted into "_s + *helperClass + u" field="_s)) << insert.toStdString();
    EXPECT_TRUE(insert.endsWith(u" accessibility=true"_s)) << insert.toStdString();

    // the tone reached the server from the microphone
    const std::vector<std::int16_t> samples = stack->live.audioSamples();
    int peak = 0;
    for (const std::int16_t sample : samples)
        peak = std::max(peak, std::abs(int(sample)));
    EXPECT_GT(peak, 1000) << samples.size() << " samples";

    // the user's clipboard comes back
    std::optional<QString> clip;
    EXPECT_TRUE(waitFor(
        [&] {
            clip = clipboard();
            return clip == u"earlier clip"_s;
        },
        2s))
        << "the clipboard holds " << clip.value_or(u"nothing"_s).toStdString();
}

void AcceptanceTest::transformAndUndoInQt() {
    ASSERT_TRUE(activate(*qt));
    ASSERT_TRUE(qt->set(u"entry"_s, u"Hello world."_s));
    ASSERT_TRUE(qt->focus(u"entry"_s));
    ASSERT_TRUE(qt->select(u"entry"_s, 0, 12));

    ASSERT_TRUE(user->chord({XK_Alt_L}, XK_1));
    EXPECT_EQ(waitForValue(*qt, u"Hello, world!"_s, 10s), u"Hello, world!"_s);
    ASSERT_TRUE(waitFor([&] { return logHas(u"transform Polish: "_s); }, 10s)) << "no transform line";
    const QString line = linesStartingWith(u"transform Polish: "_s).last();
    EXPECT_TRUE(line.contains(u", 2 → 2 words via accessibility in "_s)) << line.toStdString();

    ASSERT_TRUE(user->chord({XK_Alt_L}, XK_o));
    EXPECT_EQ(atspi(u"press"_s, u"Undo"_s, 10), u"pressed"_s) << "the changes panel's Undo";
    EXPECT_EQ(waitForValue(*qt, u"Hello world."_s, 10s), u"Hello world."_s);
    EXPECT_EQ(atspi(u"gone"_s, u"Undo"_s, 10), u"gone"_s) << "the changes panel stayed";
}

void AcceptanceTest::escape() {
    ASSERT_TRUE(activate(*gtk));
    ASSERT_TRUE(gtk->set(u"entry"_s, QString()));
    ASSERT_TRUE(gtk->focus(u"entry"_s));
    const qsizetype insertsBefore = linesStartingWith(u"insert: "_s).size();
    const int connectionsBefore = stack->live.connectionCount();

    ASSERT_TRUE(user->press(XK_Control_R));
    pass(500ms);
    ASSERT_TRUE(user->tap(XK_Escape));
    pass(500ms);
    ASSERT_TRUE(user->release(XK_Control_R));
    // the one fixed wait: the time in which a dropped dictation must not show up
    pass(3s);

    EXPECT_EQ(valueOf(*gtk), QString());
    EXPECT_EQ(linesStartingWith(u"insert: "_s).size(), insertsBefore) << "a second insert";
    EXPECT_GT(stack->live.connectionCount(), connectionsBefore) << "the held key opened no session";
    EXPECT_TRUE(waitFor([&] { return stack->live.clientGone(); }, 10s)) << "the session stayed open";
}

// A speech service that turns the session down: the failure is known, and said, while the key is
// still held, and the recording is over by then.
void AcceptanceTest::refusedSession() {
    stack->live.setRejectHandshake(true);
    const qsizetype failedBefore = linesStartingWith(u"gemini failed: "_s).size();
    ASSERT_TRUE(user->press(XK_Control_R));
    const bool said = waitFor([&] { return linesStartingWith(u"gemini failed: "_s).size() > failedBefore; }, 10s);
    const QStringList upsBefore = linesStartingWith(u"fn up"_s);
    ASSERT_TRUE(user->release(XK_Control_R));
    stack->live.setRejectHandshake(false);
    ASSERT_TRUE(said) << "no failure while the key was down";
    EXPECT_EQ(linesStartingWith(u"gemini failed: "_s).last(),
              u"gemini failed: Gemini connection: the speech service refused the connection (HTTP 403)"_s);
    ASSERT_TRUE(waitFor([&] { return linesStartingWith(u"fn up"_s).size() > upsBefore.size(); }, 10s));
    // the release found the recording over already
    EXPECT_EQ(linesStartingWith(u"fn up"_s).last(), u"fn up phase=idle"_s);
}

void AcceptanceTest::privateLog() {
    const QString log = stack->log();
    ASSERT_FALSE(log.isEmpty());
    QStringList secrets = stack->backend.issuedSessions() + stack->backend.issuedCredentials();
    secrets << sessionToken;
    EXPECT_FALSE(stack->backend.issuedCredentials().isEmpty()) << "no dictation credential was issued";
    for (const QString &secret : secrets)
        EXPECT_FALSE(log.contains(secret)) << secret.toStdString();
    for (const QString &word : {u"access_token"_s, u"key="_s})
        EXPECT_FALSE(log.contains(word)) << word.toStdString();
    for (const QString &word : {u"hello"_s, u"world"_s})
        EXPECT_FALSE(log.contains(word, Qt::CaseInsensitive)) << word.toStdString();
}

TEST_F(AcceptanceTest, LaunchDictateTransformUndoAndEscapeOnARealDesktop) {
    phase("launch", [&] { launch(); }) && phase("dictation into GTK", [&] { dictateIntoGtk(); }) &&
        phase("transform and undo in Qt", [&] { transformAndUndoInQt(); }) && phase("escape", [&] { escape(); }) &&
        phase("refused session", [&] { refusedSession(); }) && phase("the log", [&] { privateLog(); });
}

} // namespace
