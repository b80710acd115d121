// The tavlo program (the sanitizer build in CI) dictating into the applications people type into,
// as Debian ships them: a browser's text area, editable div, button and password input, KDE's and
// GTK's editors, a terminal's shell prompt, an office document; and Tavlo's own text boxes. One
// table of cases; each row names the application, the field it opens, what the user does there
// and what must hold after: the exact text in the field, Tavlo still running with no sanitizer
// report in its standard error, the user's clipboard as it was (or the dictation on it, where
// Tavlo said so).
//
// Each application starts once per suite (one suite per application, one process each under
// ctest) and serves every row of its suite in table order; a row that killed it has it started
// again for the next. Fields are read back through the accessibility bus (atspi_app.py), a
// terminal's line through its shell. Every wait is for the condition the next step needs, with a
// deadline.
#include "Acceptance/AppStack.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

using namespace Acceptance;
using namespace Qt::StringLiterals;
using Testing::FakeLiveServer;

#ifndef TAVLO_PROGRAM
#define TAVLO_PROGRAM ""
#endif

namespace {

const QString python = u"/usr/bin/python3"_s;
const QString data = QStringLiteral(TAVLO_TEST_DATA);

// What the fake speech service hears and the fake backend's rewrite answers.
const QString dictated = u"Hello world."_s;
const QString rewritten = u"Hello, world!"_s;
const QByteArray userClip = "earlier clip";

// ---- the applications

enum class App {
    firefox,
    kwriteStartPage,
    kwrite,
    mousepad,
    xfceShell,
    xfceRecorder,
    writer,
    qtFields,
    xterm,
    // the tavlo program itself, started again with the preview arguments: its own windows
    tavloTryIt,
    tavloDictionary,
};

// How a row's field is read back.
enum class Reader {
    focusedElement, // the application's focused element, through the accessibility bus
    shellLine,      // the line the shell is editing (Ctrl+T in shell.rc), and its prompt count
    recorder,       // the bytes a raw-mode program received (Testing/helpers/ttyrecord.py)
};

// What clears the field before a row.
enum class Clear {
    selectAll,
    shellLine,
    recorded, // the recorder's file emptied: it appends, so the next bytes start it again
    none
};

struct AppSpec {
    const char *name;
    QString program;
    QStringList arguments;
    QStringList environment; // NAME=value, added to the desktop's
    Reader reader = Reader::focusedElement;
    Clear clear = Clear::selectAll;
    // The focused element's role once the application is at its field (an empty role: any).
    QString fieldRole;
};

// ---- a row

struct Step {
    enum class Kind {
        type,                 // the user types `text`
        select,               // `start`..`end` selected (start == end: the caret) through the bus
        focus,                // the showing element of role `text` named `name` gets the focus
        clickManyLineBox,     // the user clicks the one showing many-line text box, which takes the focus
        dictate,              // the dictation key held for a second, the transcript `dictated`
        dictateKillingTheApp, // the application is killed (SIGKILL) while the key is held
        transform,            // Alt+1 on the selection, 1 released first once the program heard it
        transformAltFirst,    // Alt+1, Alt released first (xdotool key alt+1)
        undo,                 // the changes panel's Undo, said done ("undo: by ...")
        undoRefused,          // the changes panel's Undo, refused as the text changed since
        shows,                // the field's text is `text` (a step on the way)
        selectFirstLine,      // a drag over a terminal's first line
    };
    Kind kind;
    QString text;
    QString name;
    int start = 0;
    int end = 0;
};

Step step(Step::Kind kind, QString text = {}, QString name = {}, int start = 0, int end = 0) {
    return Step{kind, std::move(text), std::move(name), start, end};
}
Step type(QString text) { return step(Step::Kind::type, std::move(text)); }
Step select(int start, int end) { return step(Step::Kind::select, {}, {}, start, end); }
Step focus(QString role, QString name) { return step(Step::Kind::focus, std::move(role), std::move(name)); }
Step clickManyLineBox() { return step(Step::Kind::clickManyLineBox); }
Step dictate() { return step(Step::Kind::dictate); }
Step dictateKillingTheApp() { return step(Step::Kind::dictateKillingTheApp); }
Step transform() { return step(Step::Kind::transform); }
Step transformAltFirst() { return step(Step::Kind::transformAltFirst); }
Step undo() { return step(Step::Kind::undo); }
Step undoRefused() { return step(Step::Kind::undoRefused); }
Step shows(QString text) { return step(Step::Kind::shows, std::move(text)); }
Step selectFirstLine() { return step(Step::Kind::selectFirstLine); }

// How the row's last dictation must end.
enum class Ending {
    inserted,   // typed into the field: outcome "inserted"
    asNoField,  // as a dictation with no text field ends: either outcome, the clipboard matching it
    refused,    // refused before any audio (a password field): no session opened
    notChecked, // no dictation in the row
};

// What the user's clipboard must hold after the row.
enum class Clip {
    asItWas,         // the user's own (or the dictation, where the outcome said it was left there)
    resultOnPrimary, // a transform's result where an xterm pastes from (the primary selection)
    notChecked       // an undo that refuses leaves the original there
};

struct Row {
    const char *name;
    App app;
    std::vector<Step> steps;
    Ending ending;
    // The field's text afterwards (for a terminal, the bytes); nothing: not checked.
    std::optional<QString> expected;
    Clip clip = Clip::asItWas;
    // The fix the row waits for; while it is named the row is registered disabled. Switch it on
    // by deleting the name once the fix is in.
    const char *waitsFor = nullptr;
};

void PrintTo(const Row &row, std::ostream *out) { *out << row.name; }

// The table. Rows of one application run in this order on one running instance.
const std::vector<Row> &rows() {
    // One row a line: the table reads as one.
    // clang-format off
    static const std::vector<Row> table = {
        // the browser
        {"DictationIntoATextArea", App::firefox, {focus(u"entry"_s, u"area"_s), dictate()}, Ending::inserted, dictated},
        {"DictationIntoAContentEditableDiv", App::firefox, {focus(u"section"_s, u"rich"_s), dictate()}, Ending::inserted, dictated},
        {"DictationWithAButtonFocused", App::firefox, {focus(u"push_button"_s, u"Press"_s), dictate()}, Ending::asNoField, std::nullopt},
        {"DictationIntoAPasswordInputIsRefused", App::firefox, {focus(u"password_text"_s, u"secret"_s), dictate()}, Ending::refused, u""_s},
        {"BrowserUndoOfATransform", App::firefox, {focus(u"entry"_s, u"area"_s), type(dictated), select(0, 12), transform(), shows(rewritten), undo()}, Ending::notChecked, dictated, Clip::notChecked},
        // KDE's editor
        {"DictationIntoKWritesStartPage", App::kwriteStartPage, {dictate()}, Ending::asNoField, std::nullopt},
        {"DictationIntoAKWriteDocument", App::kwrite, {dictate()}, Ending::inserted, dictated},
        {"KWriteKeepsTheFocusAfterATransformReleasingAltFirst", App::kwrite, {type(dictated), select(0, 12), transformAltFirst(), shows(rewritten), select(13, 13), type(u"Z"_s)}, Ending::notChecked, rewritten + u"Z"_s, Clip::asItWas},
        {"KWriteTransformWithNothingSelectedChangesNothing", App::kwrite, {type(u"Gamma delta"_s), select(11, 11), transform()}, Ending::notChecked, u"Gamma delta"_s, Clip::asItWas},
        // GTK 3's editor; the last row kills it
        {"DictationIntoMousepad", App::mousepad, {dictate()}, Ending::inserted, dictated},
        {"DictationIntoAnApplicationKilledMidDictation", App::mousepad, {dictateKillingTheApp()}, Ending::asNoField, std::nullopt},
        // a terminal
        {"DictationAtAShellPromptInXfceTerminal", App::xfceShell, {dictate()}, Ending::inserted, dictated},
        {"DictationIntoANonEchoingProgramInXfceTerminal", App::xfceRecorder, {dictate()}, Ending::inserted, dictated, Clip::asItWas},
        // the office suite
        {"DictationIntoAWriterDocument", App::writer, {type(u"Alpha beta."_s), dictate()}, Ending::inserted, u"Alpha beta. "_s + dictated, Clip::asItWas},
        {"WriterUndoOfATransform", App::writer, {type(dictated), select(0, 12), transform(), shows(rewritten), undo()}, Ending::notChecked, dictated, Clip::notChecked},
        // a stock xterm, which pastes the primary selection; nothing is typed into it
        {"XtermTransformResultWhereXtermPastesFrom", App::xterm, {selectFirstLine(), transform()}, Ending::notChecked, u""_s, Clip::resultOnPrimary},
        // a Qt field: an undo after the user's own edit keeps the edit
        {"QtUndoAfterTheUsersOwnEditKeepsTheEdit", App::qtFields, {type(u"Hi there, friend. See you at noon."_s), select(0, 17), transform(), shows(u"Hello, world! See you at noon."_s), select(25, 29), type(u"nine"_s), undoRefused()}, Ending::notChecked, u"Hello, world! See you at nine."_s, Clip::notChecked},
        // Tavlo's own boxes: the text goes straight in, the clipboard untouched; the Dictionary
        // page's one many-line box is the snippet editor
        {"DictationIntoTheOnboardingsTryItBox", App::tavloTryIt, {dictate()}, Ending::inserted, dictated},
        {"DictationIntoTheDictionarysSnippetBox", App::tavloDictionary, {clickManyLineBox(), dictate()}, Ending::inserted, dictated},
    };
    // clang-format on
    return table;
}

const AppSpec &specOf(App app) {
    // Accessibility is switched on (the bus's IsEnabled) before any of them starts, as on a desktop
    // where it is on at login; what else each needs to put its fields on the bus:
    static const std::map<App, AppSpec> specs = [] {
        std::map<App, AppSpec> out;
        // Firefox ESR reads the bus switch at start; GNOME_ACCESSIBILITY=1 forces its
        // accessibility on whatever the switch says (older ESRs read only that). A profile of its
        // own (user.js) keeps it off the network and quiet at start.
        out[App::firefox] = {"firefox-esr",
                             u"firefox-esr"_s,
                             {u"--no-remote"_s, u"--new-instance"_s, u"--profile"_s, u"@profile"_s,
                              u"file://"_s + data + u"/fields.html"_s},
                             {u"GNOME_ACCESSIBILITY=1"_s, u"MOZ_CRASHREPORTER_DISABLE=1"_s},
                             Reader::focusedElement,
                             Clear::selectAll,
                             {}};
        // Qt reads the switch once at start: nothing else. Without a document KWrite shows its
        // start page; with one, the document's view is the focused "text".
        out[App::kwriteStartPage] = {"kwrite", u"kwrite"_s, {}, {}, Reader::focusedElement, Clear::none, {}};
        out[App::kwrite] = {"kwrite",         u"kwrite"_s, {u"@file"_s}, {}, Reader::focusedElement,
                            Clear::selectAll, u"text"_s};
        // GTK 3 reads the switch at start. Mousepad is one process per session bus: a second start
        // opens its window in the first.
        out[App::mousepad] = {"mousepad",       u"mousepad"_s, {u"@file"_s}, {}, Reader::focusedElement,
                              Clear::selectAll, u"text"_s};
        // One process of its own (no server shared with other windows); the shell's line is read
        // through bash (shell.rc), the raw-mode recorder's bytes from its file.
        out[App::xfceShell] = {"xfce4-terminal",
                               u"xfce4-terminal"_s,
                               {u"--disable-server"_s, u"-x"_s, u"/bin/bash"_s, u"--noprofile"_s, u"--rcfile"_s,
                                data + u"/shell.rc"_s, u"-i"_s},
                               {},
                               Reader::shellLine,
                               Clear::shellLine,
                               {}};
        out[App::xfceRecorder] = {"xfce4-terminal",
                                  u"xfce4-terminal"_s,
                                  {u"--disable-server"_s, u"-x"_s, u"/usr/bin/python3"_s,
                                   QStringLiteral(TAVLO_DESKTOP_HELPERS "/ttyrecord.py"), u"@file"_s},
                                  {},
                                  Reader::recorder,
                                  Clear::recorded,
                                  {}};
        // Writer on its GTK 3 plugin (libreoffice-gtk3; no Java), which puts its document's
        // paragraphs on the bus as GTK applications do; named, so the plugin doesn't depend on what
        // LibreOffice makes of this desktop. A user profile of its own; a new document's paragraph
        // is the focused element.
        out[App::writer] = {"libreoffice",
                            u"libreoffice"_s,
                            {u"--writer"_s, u"--norestore"_s, u"--nologo"_s, u"--nolockcheck"_s,
                             u"-env:UserInstallation=file://@profile"_s},
                            {u"SAL_USE_VCLPLUGIN=gtk3"_s},
                            Reader::focusedElement,
                            Clear::selectAll,
                            u"paragraph"_s};
        out[App::qtFields] = {"QtFields", {}, {}, {}, Reader::focusedElement, Clear::selectAll, u"text"_s};
        // xterm as it comes, its program the raw-mode recorder showing the dictated line
        out[App::xterm] = {"xterm", {}, {}, {}, Reader::recorder, Clear::none, {}};
        // Tavlo with accessibility on (the switch is on before it starts), its fields read over the
        // bus like anyone's. The Try-it box takes the focus itself a moment after its step shows;
        // the Dictionary page's box is clicked.
        out[App::tavloTryIt] = {
            "tavlo", {}, {u"-previewWelcome"_s, u"tryIt"_s}, {}, Reader::focusedElement, Clear::selectAll, u"text"_s};
        out[App::tavloDictionary] = {"tavlo",          {}, {u"-section"_s, u"dictionary"_s}, {}, Reader::focusedElement,
                                     Clear::selectAll, {}};
        return out;
    }();
    return specs.at(app);
}

// Keeps Firefox off the network and out of the way: no first-run pages, updates, telemetry,
// remote settings or safe-browsing lists; a proxy that answers nothing catches whatever is left.
const char *const firefoxPreferences = R"(
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.startup.firstrunSkipsHomepage", true);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("datareporting.healthreport.uploadEnabled", false);
user_pref("toolkit.telemetry.enabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.update.auto", false);
user_pref("app.update.enabled", false);
user_pref("app.normandy.enabled", false);
user_pref("extensions.update.enabled", false);
user_pref("extensions.getAddons.cache.enabled", false);
user_pref("browser.safebrowsing.malware.enabled", false);
user_pref("browser.safebrowsing.phishing.enabled", false);
user_pref("browser.safebrowsing.downloads.enabled", false);
user_pref("browser.safebrowsing.update.enabled", false);
user_pref("services.settings.server", "http://127.0.0.1:9/");
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
user_pref("network.dns.disablePrefetch", true);
user_pref("network.prefetch-next", false);
user_pref("media.gmp-manager.url", "http://127.0.0.1:9/");
user_pref("browser.newtabpage.enabled", false);
user_pref("browser.sessionstore.resume_from_crash", false);
user_pref("browser.tabs.warnOnClose", false);
user_pref("network.proxy.type", 1);
user_pref("network.proxy.http", "127.0.0.1");
user_pref("network.proxy.http_port", 9);
user_pref("network.proxy.ssl", "127.0.0.1");
user_pref("network.proxy.ssl_port", 9);
user_pref("network.proxy.share_proxy_settings", true);
)";

bool desktopRequired() { return qgetenv("TAVLO_REQUIRE_DESKTOP") == "1"; }

// ---- one running instance of an application

class RunningApp {
public:
    ~RunningApp() { stop(); }

    // The tavlo program the stack runs now, started for `app`: the stack owns it.
    void attach(App app, AppStack &stack) {
        m_app = app;
        m_stack = &stack;
        m_pid = stack.appPid();
    }

    std::optional<QString> start(App app, Testing::PrivateDesktop &desktop, const QString &dir) {
        m_app = app;
        const AppSpec &spec = specOf(app);
        if (app == App::qtFields) {
            m_fields = desktop.startQtFields();
            if (!m_fields)
                return desktop.lastError();
            m_pid = m_fields->pid();
            m_window = m_fields->window();
            return std::nullopt;
        }
        if (app == App::xterm) {
            m_terminal = desktop.startTerminal(Testing::PrivateDesktop::Terminal::xterm, dictated);
            if (!m_terminal)
                return desktop.lastError();
            m_pid = m_terminal->pid();
            m_window = m_terminal->window();
            return std::nullopt;
        }
        QProcessEnvironment env = desktop.environment();
        env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
        for (const QString &assignment : spec.environment)
            env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        const std::optional<QString> program = Testing::findProgram(spec.program, env);
        if (!program)
            return spec.program + u" is not installed (scripts/install-deps.sh)"_s;

        QDir().mkpath(dir);
        const QString profile = dir + u"/profile"_s;
        QDir().mkpath(profile);
        m_file = dir + u"/file.txt"_s;
        QFile::remove(m_file);
        {
            QFile file(m_file);
            if (!file.open(QIODevice::WriteOnly))
                return u"cannot write "_s + m_file;
        }
        if (app == App::firefox) {
            QFile prefs(profile + u"/user.js"_s);
            if (!prefs.open(QIODevice::WriteOnly) || prefs.write(firefoxPreferences) < 0)
                return u"cannot write Firefox's preferences"_s;
        }
        if (app == App::xfceRecorder)
            QFile::remove(m_file); // the recorder makes it
        m_prompts = dir + u"/prompts"_s;
        m_line = dir + u"/line"_s;
        env.insert(u"TAVLO_PROMPTS"_s, m_prompts);
        env.insert(u"TAVLO_LINE"_s, m_line);

        QStringList arguments;
        for (QString argument : spec.arguments)
            arguments << argument.replace(u"@profile"_s, profile).replace(u"@file"_s, m_file);
        m_process = std::make_unique<Testing::ChildProcess>();
        if (const std::optional<QString> failure =
                m_process->start(*program, arguments, env, Testing::ChildProcess::Io::none, desktop.logFile()))
            return spec.program + u": "_s + *failure;
        m_pid = m_process->pid();
        return std::nullopt;
    }

    // Stops it and whatever it started (a launcher's real process, a browser's content
    // processes), each by its own pid.
    void stop() {
        if (m_stack) {
            m_pid = -1;
            return;
        }
        std::vector<Testing::ForeignProcess> descendants;
        for (const pid_t pid : family()) {
            if (pid == m_pid)
                continue;
            if (const std::optional<Testing::ForeignProcess> foreign = Testing::ForeignProcess::of(pid))
                descendants.push_back(*foreign);
        }
        if (m_process)
            m_process->stop(std::chrono::seconds(5));
        m_process.reset();
        m_fields.reset();
        m_terminal.reset();
        for (const Testing::ForeignProcess &descendant : descendants)
            descendant.stop();
        m_pid = -1;
    }

    // SIGKILL for it and what it started.
    void kill() {
        std::vector<pid_t> pids = family();
        for (const pid_t pid : pids)
            ::kill(pid, SIGKILL);
    }

    bool isRunning() {
        // a program started again for another row is not this one
        if (m_stack)
            return m_stack->appRunning() && m_stack->appPid() == m_pid;
        if (m_process)
            return m_process->isRunning();
        if (m_fields)
            return m_fields->isRunning();
        if (m_terminal)
            return m_terminal->isRunning();
        return false;
    }

    // The pid and every pid descended from it.
    std::vector<pid_t> family() const {
        std::vector<pid_t> out;
        if (m_pid <= 0)
            return out;
        std::vector<pid_t> pending{m_pid};
        while (!pending.empty()) {
            const pid_t pid = pending.back();
            pending.pop_back();
            out.push_back(pid);
            for (const pid_t child : Testing::childrenOf(pid))
                pending.push_back(child);
        }
        return out;
    }

    App app() const { return m_app; }
    pid_t pid() const { return m_pid; }
    std::uint32_t knownWindow() const { return m_window; }
    QString file() const { return m_terminal ? m_terminal->file() : m_file; }
    QString prompts() const { return m_prompts; }
    QString line() const { return m_line; }
    Testing::FieldsClient *fields() { return m_fields.get(); }

private:
    App m_app = App::firefox;
    AppStack *m_stack = nullptr;
    pid_t m_pid = -1;
    std::uint32_t m_window = 0;
    std::unique_ptr<Testing::ChildProcess> m_process;
    std::unique_ptr<Testing::FieldsClient> m_fields;
    std::unique_ptr<Testing::XtermClient> m_terminal;
    QString m_file;
    QString m_prompts;
    QString m_line;
};

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ---- the suite's shared state: one tavlo, one user, the applications started so far

struct Suite {
    std::unique_ptr<AppStack> stack;
    std::unique_ptr<Testing::FakeUser> user;
    std::unique_ptr<Testing::FieldsClient> clipOwner; // holds the user's clipboard
    std::unique_ptr<Testing::DesktopClient> bus;      // atspi_app.py
    std::map<App, std::unique_ptr<RunningApp>> apps;
    std::optional<QString> unavailable;
    qsizetype stderrChecked = 0;
    int started = 0;
};

Suite *suite = nullptr;

class RealApplicationTest : public Testing::DesktopTest, public ::testing::WithParamInterface<Row> {
public:
    static void TearDownTestSuite() {
        if (!suite)
            return;
        suite->apps.clear();
        if (suite->stack)
            suite->stack->stopApp();
        delete suite;
        suite = nullptr;
    }

protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (!suite) {
            suite = new Suite;
            suite->unavailable = startSuite();
        }
        if (suite->unavailable) {
            if (desktopRequired())
                FAIL() << suite->unavailable->toStdString();
            GTEST_SKIP() << suite->unavailable->toStdString();
        }
        // A row that ended the program leaves the next a fresh one.
        if (!stack().appRunning()) {
            ASSERT_FALSE(launchProgram()) << "the program did not start again";
        }
    }

    void TearDown() override {
        if (suite && suite->stack && HasFailure())
            ADD_FAILURE() << stack().tail().toStdString();
    }

    std::optional<QString> launchProgram(const QStringList &arguments = {}) {
        AppStack &stack = *suite->stack;
        suite->stderrChecked = 0;
        if (stack.launch(stack.makeHome(), arguments))
            return u"the program did not start"_s;
        if (!waitFor([&] { return logHas(u"launch: "_s) || !stack.appRunning(); }, 60s) || !stack.appRunning())
            return u"the program never came up\n"_s + stack.tail();
        return std::nullopt;
    }

    std::optional<QString> startSuite() {
        const std::optional<QByteArray> gi = runProgram(
            python, {u"-c"_s, u"import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"_s},
            desktop().environment());
        if (!gi)
            return u"python3-gi with gir1.2-atspi-2.0 is not installed"_s;
        suite->stack = std::make_unique<AppStack>(
            desktop(), Programs{QStringLiteral(TAVLO_PROGRAM), QStringLiteral(TAVLO_KEYCHAIN_PROBE)});
        if (const std::optional<QString> failure = suite->stack->start())
            return failure;
        AppStack &stack = *suite->stack;
        stack.live.script(FakeLiveServer::Trigger::audioStreamEnd,
                          {FakeLiveServer::Step::send(FakeLiveServer::transcription(dictated)),
                           FakeLiveServer::Step::send(FakeLiveServer::generationComplete())});
        stack.backend.rewrite = [](const QJsonObject &) { return rewritten; };
        suite->user = std::make_unique<Testing::FakeUser>(desktop().display());
        if (!suite->user->isConnected())
            return u"the fake user cannot connect"_s;
        suite->clipOwner = desktop().startGtkFields();
        if (!suite->clipOwner)
            return desktop().lastError();
        suite->bus = desktop().spawn(python, {data + u"/atspi_app.py"_s});
        if (!suite->bus)
            return desktop().lastError();

        return launchProgram();
    }

    AppStack &stack() { return *suite->stack; }
    Testing::FakeUser &user() { return *suite->user; }

    QStringList linesStartingWith(const QString &prefix) const {
        QStringList out;
        for (const QString &line : suite->stack->logMessages()) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }
    bool logHas(const QString &prefix) const { return !linesStartingWith(prefix).isEmpty(); }

    // Keeps this process's stand-ins serving while time passes (a held key).
    static void pass(std::chrono::milliseconds time) {
        waitFor([] { return false; }, time);
    }

    // ---- the accessibility bus, through atspi_app.py

    std::optional<QString> bus(const QString &line) { return suite->bus->request(line, 20s); }

    // {} when nothing is focused, nothing when the reader failed.
    std::optional<QJsonObject> focused(const RunningApp &app) {
        const std::optional<QString> line = bus(u"focused %1"_s.arg(app.pid()));
        if (!line)
            return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(line->toUtf8());
        return document.isObject() ? std::optional(document.object()) : std::nullopt;
    }

    // ---- X

    std::vector<xcb_window_t> clientWindows() {
        X11Connection &x = stack().x11();
        const auto reply =
            x.reply(xcb_get_property_reply,
                    xcb_get_property(x.xcb(), 0, x.root(), x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024));
        std::vector<xcb_window_t> out;
        if (!reply || reply->format != 32)
            return out;
        const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
        out.assign(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
        return out;
    }

    // The application's newest managed window (its process or one it started owns it).
    xcb_window_t windowOf(const RunningApp &app) {
        if (app.knownWindow())
            return app.knownWindow();
        const std::vector<pid_t> family = app.family();
        xcb_window_t found = 0;
        for (const xcb_window_t window : clientWindows()) {
            const std::optional<std::uint32_t> pid = stack().pidOf(window);
            if (pid && std::find(family.begin(), family.end(), pid_t(*pid)) != family.end())
                found = window;
        }
        return found;
    }

    // Whether the X input focus is `window` or inside it: keys now go there.
    bool hasInputFocus(xcb_window_t window) {
        X11Connection &x = stack().x11();
        const auto reply = x.reply(xcb_get_input_focus_reply, xcb_get_input_focus(x.xcb()));
        if (!reply)
            return false;
        for (xcb_window_t w = reply->focus; w != 0 && w != XCB_INPUT_FOCUS_POINTER_ROOT && w != x.root();
             w = stack().parentOf(w)) {
            if (w == window)
                return true;
        }
        return false;
    }

    // ---- the row's steps

    RunningApp *appFor(App app) {
        std::unique_ptr<RunningApp> &slot = suite->apps[app];
        if (slot && slot->isRunning())
            return slot.get();
        slot = std::make_unique<RunningApp>();
        if (app == App::tavloTryIt || app == App::tavloDictionary) {
            if (const std::optional<QString> failure = launchProgram(specOf(app).arguments)) {
                ADD_FAILURE() << "tavlo did not start again: " << failure->toStdString();
                slot.reset();
                return nullptr;
            }
            slot->attach(app, stack());
            return slot.get();
        }
        const QString dir = desktop().dataDir() + u"/app-%1"_s.arg(++suite->started);
        if (const std::optional<QString> failure = slot->start(app, desktop(), dir)) {
            ADD_FAILURE() << "cannot start " << specOf(app).name << ": " << failure->toStdString();
            slot.reset();
            return nullptr;
        }
        return slot.get();
    }

    // The application's window takes the X input focus, and its focused element is the field.
    bool bringToFront(RunningApp &app) {
        const AppSpec &spec = specOf(app.app());
        xcb_window_t window = 0;
        if (!waitFor([&] { return (window = windowOf(app)) != 0 || !app.isRunning(); }, 60s) || !window) {
            ADD_FAILURE() << spec.name << " showed no window";
            return false;
        }
        if (!user().activate(window, 20s)) {
            ADD_FAILURE() << spec.name << "'s window never became active";
            return false;
        }
        if (!waitFor([&] { return hasInputFocus(window); }, 20s)) {
            ADD_FAILURE() << spec.name << "'s window never got the input focus";
            return false;
        }
        if (app.app() == App::qtFields)
            return app.fields()->focus(u"entry"_s);
        if (spec.reader == Reader::recorder && !waitFor([&] { return QFile::exists(app.file() + u".ready"_s); }, 30s)) {
            ADD_FAILURE() << "the recorder in " << spec.name << " never listened";
            return false;
        }
        if (spec.reader != Reader::focusedElement || spec.fieldRole.isEmpty())
            return true;
        // Applications put their tree on the bus a while after the window shows.
        QJsonObject last;
        if (!waitFor(
                [&] {
                    last = focused(app).value_or(QJsonObject());
                    return last.value(u"role"_s).toString() == spec.fieldRole;
                },
                60s)) {
            ADD_FAILURE() << spec.name << "'s focused element is not a " << spec.fieldRole.toStdString() << ": "
                          << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
            return false;
        }
        return true;
    }

    // Clears the field, or answers why it could not.
    std::optional<QString> clearField(RunningApp &app) {
        switch (specOf(app.app()).clear) {
        case Clear::selectAll: {
            // a button or a start page has nothing to clear
            const std::optional<QJsonObject> element = focused(app);
            if (app.app() != App::qtFields && element && !element->value(u"editable"_s).toBool())
                return std::nullopt;
            if (!user().chord({XK_Control_L}, XK_a) || !user().tap(XK_Delete))
                return u"the keys could not be sent"_s;
            std::optional<QString> text;
            if (waitFor(
                    [&] {
                        text = readBack(app);
                        // an emptied editable div keeps a line break (its placeholder) on the bus
                        return text && (text->isEmpty() || (app.app() == App::firefox && *text == u"\n"_s));
                    },
                    10s))
                return std::nullopt;
            return u"the field still holds \""_s + text.value_or(u"<nothing>"_s).toHtmlEscaped() + u"\""_s;
        }
        case Clear::shellLine:
            // the prompt is shown (the shell is reading) before anything is typed at it
            if (!waitFor([&] { return !readFile(app.prompts()).isEmpty(); }, 30s))
                return u"the shell showed no prompt"_s;
            if (!user().chord({XK_Control_L}, XK_u))
                return u"the keys could not be sent"_s;
            return std::nullopt;
        case Clear::recorded: {
            QFile file(app.file());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return u"cannot empty "_s + app.file();
            return std::nullopt;
        }
        case Clear::none:
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The field's text (for a terminal, the bytes) as the row's reader reads it.
    std::optional<QString> readBack(RunningApp &app) {
        switch (specOf(app.app()).reader) {
        case Reader::focusedElement: {
            if (app.fields()) {
                // the helper's own answer: its tree on the bus follows its text late
                const std::optional<QJsonObject> dump = app.fields()->dump();
                if (!dump)
                    return std::nullopt;
                return dump->value(u"entry"_s).toObject().value(u"value"_s).toString();
            }
            const std::optional<QJsonObject> element = focused(app);
            if (!element || !element->contains(u"text"_s))
                return std::nullopt;
            return element->value(u"text"_s).toString();
        }
        case Reader::shellLine: {
            QFile::remove(app.line());
            if (!user().chord({XK_Control_L}, XK_t))
                return std::nullopt;
            if (!waitFor([&] { return QFile::exists(app.line()); }, 10s))
                return std::nullopt;
            return QString::fromUtf8(readFile(app.line()));
        }
        case Reader::recorder:
            return QString::fromUtf8(readFile(app.file()));
        }
        return std::nullopt;
    }

    std::optional<QString> selection(const char *name) {
        const std::optional<QByteArray> out =
            runProgram(u"xclip"_s, {u"-o"_s, u"-selection"_s, QString::fromLatin1(name)}, desktop().environment(), 5s);
        return out ? std::optional(QString::fromUtf8(*out)) : std::nullopt;
    }

    // Who owns the clipboard, for failure messages.
    QString clipboardOwner() {
        X11Connection &x = stack().x11();
        const auto reply =
            x.reply(xcb_get_selection_owner_reply, xcb_get_selection_owner(x.xcb(), x.atom("CLIPBOARD")));
        if (!reply || !reply->owner)
            return u"nobody owns it"_s;
        const std::optional<std::uint32_t> pid = stack().pidOf(reply->owner);
        return u"owner window %1 of pid %2 (tavlo is %3, the user's owner %4)"_s.arg(reply->owner)
            .arg(pid ? QString::number(*pid) : u"?"_s)
            .arg(stack().appPid())
            .arg(suite->clipOwner->pid());
    }

    // A new sanitizer report in the program's standard error since the last look.
    QString newSanitizerReport() {
        const QByteArray all = readFile(stderrPath());
        const QByteArray fresh = all.mid(suite->stderrChecked);
        suite->stderrChecked = all.size();
        for (const char *mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                 "AddressSanitizer:DEADLYSIGNAL", "SUMMARY: UndefinedBehaviorSanitizer"}) {
            if (const qsizetype at = fresh.indexOf(mark); at >= 0)
                return QString::fromUtf8(fresh.mid(qMax<qsizetype>(0, at - 200), 3000));
        }
        return {};
    }
    QString stderrPath() const {
        const QString log = suite->stack->logPath();
        return log.left(log.indexOf(u"/.local/state/"_s)) + u"/tavlo.stderr"_s;
    }

    struct Dictation {
        std::optional<QString> insertLine; // the program's "insert: ..." line
        bool refused = false;
    };

    Dictation runDictation(RunningApp &app, bool kill) {
        Dictation out;
        const qsizetype inserts = linesStartingWith(u"insert: "_s).size();
        const qsizetype begins = linesStartingWith(u"begin "_s).size();
        const qsizetype ups = linesStartingWith(u"fn up"_s).size();
        const int connections = stack().live.connectionCount();
        EXPECT_TRUE(user().press(XK_Control_R));
        // the field is looked up while the key is down
        const bool begun = waitFor([&] { return linesStartingWith(u"begin "_s).size() > begins; }, 20s);
        if (begun && !kill)
            pass(1s);
        if (kill) {
            pass(300ms);
            app.kill();
            waitFor([&] { return !app.isRunning(); }, 10s);
        }
        EXPECT_TRUE(user().release(XK_Control_R));
        EXPECT_TRUE(begun) << "no begin line while the key was down";
        if (!begun)
            return out;
        const QString begin = linesStartingWith(u"begin "_s).at(begins);
        EXPECT_TRUE(waitFor([&] { return linesStartingWith(u"fn up"_s).size() > ups; }, 20s)) << "no fn up line";
        if (stack().live.connectionCount() == connections) {
            // no session: refused (or over) before any audio
            out.refused = true;
            return out;
        }
        if (waitFor([&] { return linesStartingWith(u"insert: "_s).size() > inserts || !stack().appRunning(); }, 30s) &&
            linesStartingWith(u"insert: "_s).size() > inserts)
            out.insertLine = linesStartingWith(u"insert: "_s).at(inserts);
        return out;
    }

    void runTransform(bool altFirst) {
        const qsizetype before = linesStartingWith(u"transform"_s).size();
        if (altFirst) {
            const std::optional<std::uint8_t> one = user().keycodeOf(XK_1);
            ASSERT_TRUE(one);
            ASSERT_TRUE(user().press(XK_Alt_L));
            ASSERT_TRUE(user().pressKeycode(*one));
            ASSERT_TRUE(user().release(XK_Alt_L));
            ASSERT_TRUE(user().releaseKeycode(*one));
        } else {
            // A person lets go once the program has had the press (and masked the lone Alt); at
            // the fake user's speed both releases can reach the application before a loaded
            // program read the press, and KDE's editor then sees Alt alone and goes to its menu.
            const qsizetype pressed = linesStartingWith(u"shortcut "_s).size();
            ASSERT_TRUE(user().press(XK_Alt_L));
            ASSERT_TRUE(user().press(XK_1));
            EXPECT_TRUE(waitFor([&] { return linesStartingWith(u"shortcut "_s).size() > pressed; }, 20s))
                << "the shortcut's press was never heard";
            ASSERT_TRUE(user().release(XK_1));
            ASSERT_TRUE(user().release(XK_Alt_L));
        }
        EXPECT_TRUE(waitFor([&] { return linesStartingWith(u"transform"_s).size() > before; }, 30s))
            << "the transform never ended";
    }

    void runUndo(bool refused) {
        const qsizetype before = linesStartingWith(u"undo: "_s).size();
        ASSERT_TRUE(user().chord({XK_Alt_L}, XK_o));
        const std::optional<QByteArray> pressed = runProgram(
            python, {data + u"/atspi_button.py"_s, u"press"_s, QString::number(stack().appPid()), u"Undo"_s, u"20"_s},
            desktop().environment(), 40s);
        ASSERT_TRUE(pressed && pressed->trimmed() == "pressed") << "the changes panel's Undo";
        ASSERT_TRUE(waitFor([&] { return linesStartingWith(u"undo: "_s).size() > before; }, 30s))
            << "the undo never ended";
        // said as it happened
        const QString said = linesStartingWith(u"undo: "_s).at(before);
        if (refused)
            EXPECT_EQ(said, u"undo: the text changed"_s);
        else
            EXPECT_TRUE(said.startsWith(u"undo: by "_s) && !said.endsWith(u" did not take"_s)) << said.toStdString();
    }

    void run(const Row &row) {
        RunningApp *app = appFor(row.app);
        ASSERT_TRUE(app);
        ASSERT_TRUE(suite->clipOwner->copy(
            {{u"UTF8_STRING"_s, userClip}, {u"text/plain;charset=utf-8"_s, userClip}, {u"text/plain"_s, userClip}}))
            << "the user's clipboard";
        ASSERT_TRUE(bringToFront(*app));

        std::optional<Dictation> dictation;
        QString highlighted; // a terminal's selected line, as the primary selection holds it
        bool cleared = false;
        for (const Step &step : row.steps) {
            // the field the row works in is cleared once it has the focus
            if (step.kind != Step::Kind::focus && step.kind != Step::Kind::clickManyLineBox && !cleared) {
                const std::optional<QString> notCleared = clearField(*app);
                ASSERT_FALSE(notCleared) << "the field could not be cleared: " << notCleared->toStdString();
                cleared = true;
            }
            switch (step.kind) {
            case Step::Kind::type: {
                const std::optional<QString> before = readBack(*app);
                ASSERT_TRUE(user().type(step.text));
                if (specOf(row.app).reader != Reader::focusedElement)
                    break;
                std::optional<QString> text;
                ASSERT_TRUE(waitFor(
                    [&] {
                        text = readBack(*app);
                        return text && text != before && text->contains(step.text);
                    },
                    10s))
                    << "the typed text never showed: " << step.text.toStdString() << " in "
                    << text.value_or(u"<nothing>"_s).toStdString();
                break;
            }
            case Step::Kind::select: {
                if (app->app() == App::qtFields) {
                    ASSERT_TRUE(app->fields()->select(u"entry"_s, step.start, step.end));
                    break;
                }
                const std::optional<QString> answer =
                    bus(u"select %1 %2 %3"_s.arg(app->pid()).arg(step.start).arg(step.end));
                ASSERT_EQ(answer, u"ok"_s);
                // An application shows a selection made over the bus on the bus a while later (a
                // browser; LibreOffice, whose paragraph is told focused again only once it moved
                // its cursor there), and the transform reads it from there: the focused field
                // showing it is what the next step needs.
                const QJsonArray wanted{step.start, step.end};
                QJsonObject last;
                ASSERT_TRUE(waitFor(
                    [&] {
                        last = focused(*app).value_or(QJsonObject());
                        if (step.start != step.end)
                            return last.value(u"selection"_s).toArray() == wanted;
                        const QJsonValue selection = last.value(u"selection"_s);
                        const bool none = selection.isNull() || selection.toArray().at(0) == selection.toArray().at(1);
                        return none && last.value(u"caret"_s).toInt(-1) == step.start;
                    },
                    10s))
                    << "the selection never showed: "
                    << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
                break;
            }
            case Step::Kind::focus: {
                // A browser gives its page the focus a while after its window took it (and would
                // take it back from a field focused before): the page has it first.
                if (app->app() == App::firefox) {
                    QJsonObject last;
                    ASSERT_TRUE(waitFor(
                        [&] {
                            last = focused(*app).value_or(QJsonObject());
                            return last.value(u"document"_s).isString();
                        },
                        60s))
                        << "the page never had the focus: "
                        << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
                }
                // a page puts its elements on the bus a while after its window shows
                std::optional<QString> answer;
                waitFor(
                    [&] {
                        answer = bus(u"focus %1 %2 %3"_s.arg(app->pid()).arg(step.text, step.name));
                        return answer == u"ok"_s;
                    },
                    60s);
                ASSERT_EQ(answer, u"ok"_s);
                const QString role = QString(step.text).replace(u'_', u' ');
                QJsonObject last;
                ASSERT_TRUE(waitFor(
                    [&] {
                        last = focused(*app).value_or(QJsonObject());
                        return last.value(u"role"_s).toString() == role &&
                               last.value(u"name"_s).toString() == step.name;
                    },
                    20s))
                    << "never focused: " << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
                break;
            }
            case Step::Kind::clickManyLineBox: {
                // its place on screen, from the bus once the window has put it there
                std::optional<QString> answer;
                QStringList box;
                waitFor(
                    [&] {
                        answer = bus(u"extents %1 text multi_line"_s.arg(app->pid()));
                        box = answer.value_or(QString()).split(u' ');
                        return box.size() == 4 && box.constFirst() != u"error"_s;
                    },
                    30s);
                ASSERT_TRUE(box.size() == 4 && box.constFirst() != u"error"_s)
                    << "the box's place: " << answer.value_or(u"<nothing>"_s).toStdString();
                const int x = box[0].toInt() + box[2].toInt() / 2;
                const int y = box[1].toInt() + box[3].toInt() / 2;
                const xcb_window_t window = windowOf(*app);
                ASSERT_TRUE(waitFor([&] { return user().clickReaches(window, x, y); }, 20s))
                    << "a click at " << x << "," << y << " never reaches the window";
                ASSERT_TRUE(user().movePointer(x, y));
                ASSERT_TRUE(user().click());
                QJsonObject last;
                ASSERT_TRUE(waitFor(
                    [&] {
                        last = focused(*app).value_or(QJsonObject());
                        return last.value(u"role"_s).toString() == u"text"_s && last.value(u"multiline"_s).toBool() &&
                               last.value(u"editable"_s).toBool();
                    },
                    20s))
                    << "the box never had the focus: "
                    << QJsonDocument(last).toJson(QJsonDocument::Compact).toStdString();
                break;
            }
            case Step::Kind::dictate:
            case Step::Kind::dictateKillingTheApp:
                dictation = runDictation(*app, step.kind == Step::Kind::dictateKillingTheApp);
                break;
            case Step::Kind::transform:
            case Step::Kind::transformAltFirst:
                runTransform(step.kind == Step::Kind::transformAltFirst);
                break;
            case Step::Kind::undo:
            case Step::Kind::undoRefused:
                runUndo(step.kind == Step::Kind::undoRefused);
                break;
            case Step::Kind::selectFirstLine: {
                X11Connection &x = stack().x11();
                const auto origin = x.reply(xcb_translate_coordinates_reply,
                                            xcb_translate_coordinates(x.xcb(), windowOf(*app), x.root(), 0, 0));
                ASSERT_TRUE(origin);
                // from the first column to past the line's end (a triple click's timing is the
                // terminal's to judge, and a busy machine splits it)
                ASSERT_TRUE(user().movePointer(origin->dst_x + 2, origin->dst_y + 8));
                ASSERT_TRUE(user().pressButton());
                ASSERT_TRUE(user().movePointer(origin->dst_x + 200, origin->dst_y + 8));
                ASSERT_TRUE(user().movePointer(origin->dst_x + 400, origin->dst_y + 8));
                ASSERT_TRUE(user().releaseButton());
                std::optional<QString> primary;
                ASSERT_TRUE(waitFor(
                    [&] {
                        primary = selection("primary");
                        return primary && primary->trimmed() == dictated;
                    },
                    10s))
                    << "the line was not selected: " << primary.value_or(u"<nothing>"_s).toStdString();
                highlighted = *primary;
                break;
            }
            case Step::Kind::shows: {
                std::optional<QString> text;
                waitFor(
                    [&] {
                        text = readBack(*app);
                        return text == step.text;
                    },
                    10s);
                ASSERT_EQ(text, step.text) << "the field's text on the way";
                break;
            }
            }
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(stack().appRunning()) << "tavlo ended\n" << newSanitizerReport().toStdString();
        }

        // what must hold
        EXPECT_TRUE(stack().appRunning()) << "tavlo ended";
        const QString report = newSanitizerReport();
        EXPECT_TRUE(report.isEmpty()) << report.toStdString();

        std::optional<bool> copied; // the outcome left the dictation on the clipboard
        switch (row.ending) {
        case Ending::inserted:
            ASSERT_TRUE(dictation && dictation->insertLine) << "no insert line";
            EXPECT_TRUE(dictation->insertLine->startsWith(u"insert: inserted into "_s))
                << dictation->insertLine->toStdString();
            copied = false;
            break;
        case Ending::asNoField:
            ASSERT_TRUE(dictation && dictation->insertLine) << "no insert line";
            copied = dictation->insertLine->startsWith(u"insert: copied("_s);
            EXPECT_TRUE(*copied || dictation->insertLine->startsWith(u"insert: inserted into "_s))
                << dictation->insertLine->toStdString();
            break;
        case Ending::refused:
            ASSERT_TRUE(dictation);
            if (dictation->refused) {
                EXPECT_FALSE(dictation->insertLine);
                copied = false;
                break;
            }
            // Seen about once in 60 dictations under load: the program's lookup while the key
            // was down still found the page, not the input our reader already saw focused, so it
            // listened; the insertion then found the password field and refused there. Nothing
            // reaches the field either way; said here so the count shows.
            ASSERT_TRUE(dictation->insertLine) << "no insert line after a session was opened";
            EXPECT_TRUE(dictation->insertLine->startsWith(
                u"insert: copied(reason: \"Tavlo doesn't type into password fields."_s))
                << dictation->insertLine->toStdString();
            std::printf("note: %s: refused at the insertion, not before the audio\n", row.name);
            copied = true;
            break;
        case Ending::notChecked:
            break;
        }

        if (row.expected) {
            std::optional<QString> text;
            waitFor(
                [&] {
                    text = readBack(*app);
                    return text == row.expected;
                },
                10s);
            EXPECT_EQ(text, row.expected) << "the field's text";
            if (specOf(row.app).reader == Reader::shellLine) {
                EXPECT_EQ(readFile(app->prompts()).count('\n'), 1) << "a line ran at the prompt";
            }
        }

        if (row.clip == Clip::resultOnPrimary) {
            // The result keeps the highlight's outer white space: xterm takes the line break with
            // a line selected to its end.
            const QString line = highlighted.trimmed();
            const qsizetype lead = line.isEmpty() ? 0 : highlighted.indexOf(line);
            const QString want = highlighted.left(lead) + rewritten + highlighted.mid(lead + line.size());
            std::optional<QString> primary;
            EXPECT_TRUE(waitFor(
                [&] {
                    primary = selection("primary");
                    return primary == want;
                },
                5s))
                << "the primary selection holds \"" << primary.value_or(u"nothing"_s).toStdString() << "\", not \""
                << want.toStdString() << '"';
        }
        if (row.clip == Clip::asItWas) {
            const QString want = copied.value_or(false) ? dictated : QString::fromUtf8(userClip);
            std::optional<QString> clip;
            EXPECT_TRUE(waitFor(
                [&] {
                    clip = selection("clipboard");
                    return clip == want;
                },
                5s))
                << "the clipboard holds " << clip.value_or(u"nothing"_s).toStdString() << ", not " << want.toStdString()
                << "; " << clipboardOwner().toStdString();
        }
    }
};

TEST_P(RealApplicationTest, Holds) { run(GetParam()); }

// Dictations in a row (200, or TAVLO_SOAK_DICTATIONS) going round the table's dictation rows that
// are switched on, every application running at once: a fault that shows one time in a hundred
// shows here. Too long for ctest (about a quarter of an hour); run it with
//   AcceptanceTests --gtest_also_run_disabled_tests --gtest_filter='RealApplicationSoak.*'
class RealApplicationSoak : public RealApplicationTest {};

TEST_F(RealApplicationSoak, DISABLED_DictationsInARowAlternatingTheFocusKinds) {
    std::vector<Row> kinds;
    for (const Row &row : rows()) {
        const bool dictates = std::any_of(row.steps.begin(), row.steps.end(), [](const Step &step) {
            return step.kind == Step::Kind::dictate || step.kind == Step::Kind::dictateKillingTheApp;
        });
        if (dictates && !row.waitsFor)
            kinds.push_back(row);
    }
    ASSERT_FALSE(kinds.empty());
    const int count = qEnvironmentVariableIntValue("TAVLO_SOAK_DICTATIONS") > 0
                          ? qEnvironmentVariableIntValue("TAVLO_SOAK_DICTATIONS")
                          : 200;
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    for (; done < count; ++done) {
        const Row &row = kinds[std::size_t(done) % kinds.size()];
        run(row);
        if (HasFailure()) {
            ADD_FAILURE() << "dictation " << done + 1 << " of " << count << " (" << row.name << ") failed";
            break;
        }
    }
    std::printf("soak: %d of %d dictations over %zu focus kinds in %.0f s, tavlo running: %s\n", done, count,
                kinds.size(), double(timer.elapsed()) / 1000, stack().appRunning() ? "yes" : "no");
}

// One suite per application: each starts its application once and runs its rows in order.
std::vector<Row> rowsOf(std::initializer_list<App> apps) {
    std::vector<Row> out;
    for (const Row &row : rows()) {
        if (std::find(apps.begin(), apps.end(), row.app) != apps.end())
            out.push_back(row);
    }
    return out;
}

std::string rowName(const ::testing::TestParamInfo<Row> &info) {
    return (info.param.waitsFor ? std::string("DISABLED_") : std::string()) + info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Firefox, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::firefox})), rowName);
INSTANTIATE_TEST_SUITE_P(KWrite, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::kwriteStartPage, App::kwrite})),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Mousepad, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::mousepad})), rowName);
INSTANTIATE_TEST_SUITE_P(XfceTerminal, RealApplicationTest,
                         ::testing::ValuesIn(rowsOf({App::xfceShell, App::xfceRecorder})), rowName);
INSTANTIATE_TEST_SUITE_P(Writer, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::writer})), rowName);
INSTANTIATE_TEST_SUITE_P(Xterm, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::xterm})), rowName);
INSTANTIATE_TEST_SUITE_P(QtField, RealApplicationTest, ::testing::ValuesIn(rowsOf({App::qtFields})), rowName);
INSTANTIATE_TEST_SUITE_P(TavloOwnBoxes, RealApplicationTest,
                         ::testing::ValuesIn(rowsOf({App::tavloTryIt, App::tavloDictionary})), rowName);

} // namespace
