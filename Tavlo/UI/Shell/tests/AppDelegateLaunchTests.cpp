// The launch on the simulated desktop in virtual time: the delegate's own store, service (on a
// local fake backend), controllers, tray part and windows (placeholders, offscreen).
#include "Base/Json.h"
#include "EngineKit/MemoryKeychain.h"
#include "Platform/AccessibilityStatus.h"
#include "Tavlo/Models/Install.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Models/StatusItem.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Shell/AppDelegate.h"
#include "Tavlo/UI/Shell/SignInWindow.h"
#include "Testing/App/ControllerFixture.h"
#include "Testing/App/ScriptedAlerts.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

QString iconName(StatusMenu::TrayIcon icon) {
    switch (icon) {
    case StatusMenu::TrayIcon::mark:
        return u"mark"_s;
    case StatusMenu::TrayIcon::faded:
        return u"faded"_s;
    case StatusMenu::TrayIcon::warning:
        return u"warning"_s;
    }
    return {};
}

// Puts the log lines written since the last look into the trace, so that they keep their place
// among the calls of the fakes below.
class LogIntoTrace {
public:
    explicit LogIntoTrace(CallTrace &trace) : m_trace(trace) {}
    void sync() {
        const QStringList lines = logLines();
        for (qsizetype i = m_seen; i < lines.size(); ++i)
            m_trace.add(u"log "_s + lines[i]);
        m_seen = lines.size();
    }

private:
    CallTrace &m_trace;
    qsizetype m_seen = 0;
};

class TracedStatusItem final : public StatusItem {
public:
    TracedStatusItem(CallTrace &trace, LogIntoTrace &log, SimDesktop &desktop)
        : m_trace(trace), m_log(log), m_desktop(desktop) {}
    bool isVisible() const override { return m_visible; }
    void setVisible(bool on) override {
        m_visible = on;
        add(on ? u"statusItem.show"_s : u"statusItem.hide"_s);
    }
    // With the number of listen taps at that moment, which tells whether the fn monitor runs.
    void setIcon(StatusMenu::TrayIcon icon) override {
        ++icons;
        add(u"icon %1 taps=%2"_s.arg(iconName(icon)).arg(m_desktop.tapCount()));
    }
    void setMenuProvider(MenuProvider) override {}

    int icons = 0;

private:
    void add(const QString &line) {
        m_log.sync();
        m_trace.add(line);
    }
    CallTrace &m_trace;
    LogIntoTrace &m_log;
    SimDesktop &m_desktop;
    bool m_visible = false;
};

class TracedNotch final : public NotchControls {
public:
    TracedNotch(CallTrace &trace, LogIntoTrace &log) : m_trace(trace), m_log(log) {}
    // Whether the delegate's callbacks were in place when it started watching.
    void watchPointer() override {
        m_log.sync();
        const bool wired = onListen && onStopListening && onOpenSettings && makeQuickSettings;
        m_trace.add(wired ? u"notch.watchPointer wired"_s : u"notch.watchPointer unwired"_s);
    }
    void openQuickSettings() override {}
    void setStaysOpen(bool) override {}
    bool show(Mode) override { return false; }
    std::optional<QRectF> frame() const override { return std::nullopt; }
    bool openChanges(QWidget *, const QString &) override { return false; }
    bool isShowingChanges() const override { return false; }
    void closeChanges() override {}

private:
    CallTrace &m_trace;
    LogIntoTrace &m_log;
};

// The fixture's recording indicator with a notch of its own.
class TracedPill final : public Indicator {
public:
    TracedPill(Indicator &inner, CallTrace &trace, LogIntoTrace &log) : m_inner(inner), m_notch(trace, log) {}
    void show(PillState state, std::optional<Clock::Duration> hideAfter, std::function<void()> onTap) override {
        m_inner.show(std::move(state), hideAfter, std::move(onTap));
    }
    void hide() override { m_inner.hide(); }
    void setLevel(float level) override { m_inner.setLevel(level); }
    void showCancelled() override { m_inner.showCancelled(); }
    void showFailure(const QString &what, const std::exception &error) override { m_inner.showFailure(what, error); }
    void showNothingHeard() override { m_inner.showNothingHeard(); }
    void showInserted() override { m_inner.showInserted(); }
    NotchControls &notch() override { return m_notch; }
    std::optional<QRectF> pillFrame() const override { return m_inner.pillFrame(); }

private:
    Indicator &m_inner;
    TracedNotch m_notch;
};

const QString sessionToken = u"session-token"_s;

class AppDelegateLaunch : public ControllerFixture {
protected:
    AppDelegateLaunch() { defaults.setValue(u"apiURL"_s, backend.url().toString()); }
    ~AppDelegateLaunch() override { close(); }

    // The requests the launch sent finish against this test's clock, before it goes.
    void close() {
        drain();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        drain();
    }
    static void drain() {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    void signIn() {
        backend.addSession(sessionToken, {u"ada@example.com"_s, u"Ada"_s, u"google"_s});
        keychain.setItem(TavloService::sessionService, sessionToken.toUtf8());
    }
    void signOut() { runTask(keychain.remove(TavloService::sessionService)); }
    // A known install, signed in: nothing is missing.
    void ready() {
        Install::markWelcomed();
        signIn();
    }

    AppDelegate &make() {
        AppDelegate::Environment environment{desktop,
                                             clock,
                                             audio.factory(),
                                             sessions.factory(),
                                             keychain,
                                             pill,
                                             changes,
                                             sounds,
                                             statusItem,
                                             alerts,
                                             signInPresenter,
                                             defaults,
                                             notifications,
                                             appearance,
                                             {},
                                             {},
                                             [] { return new QWidget; },
                                             buildApiURL,
                                             KeyName(u"fn"_s),
                                             arguments,
                                             [this] { return trayHost; }};
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        return *delegate;
    }
    AppDelegate &launch() {
        AppDelegate &d = make();
        d.launch();
        settle();
        return d;
    }
    // Lets the clock's due work and queued events run.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            clock.runDue();
            QCoreApplication::processEvents();
        }
    }
    // Waits (in real time, for the local backend) until `path` was asked `count` times.
    bool requested(const QString &path, int count) {
        return waitUntil([&] { return backend.count(path) >= count; }, std::chrono::seconds(5)) &&
               backend.count(path) == count;
    }

    bool mainWindowAt(Navigation::Section section) {
        return delegate->windows().mainWindowVisible() && delegate->navigation().section() == section;
    }
    bool noWindow() { return !delegate->windows().mainWindowVisible() && !delegate->windows().welcomeVisible(); }

    int hotKeys() const { return int(desktop.registeredHotKeys().size()); }

    FakeBackend backend;
    MemoryKeychain keychain;
    ScriptedAlerts alerts;
    SignInWindowPresenter signInPresenter;
    UserDefaults defaults;
    Appearance appearance{*QCoreApplication::instance()};
    LogIntoTrace log{trace};
    TracedStatusItem statusItem{trace, log, desktop};
    TracedPill pill{indicator, trace, log};
    QStringList arguments{u"tavlo"_s};
    QString buildApiURL;
    bool trayHost = true;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateLaunch, WiresEverythingInOrderAndOpensNothingWhenReady) {
    ready();
    launch();
    log.sync();
    const QString launchLine = u"log launch: microphone=true accessibility=true inputMonitoring=true signedIn=true "
                               u"server=%1 globe=unknown"_s.arg(backend.url().toString());
    // The first icon is drawn before the readiness is known; the second once the fn monitor runs.
    EXPECT_EQ(trace.lines(),
              (QStringList{u"statusItem.show"_s, u"icon warning taps=0"_s, u"log shortcuts registered: 3"_s,
                           u"notch.watchPointer wired"_s, launchLine, u"icon mark taps=1"_s}));
    EXPECT_EQ(hotKeys(), 3);
    EXPECT_FALSE(delegate->fnRetry().isActive());
    EXPECT_TRUE(requested(u"v1/dictation/token"_s, 1));
    EXPECT_TRUE(requested(u"v1/me"_s, 1));
    EXPECT_TRUE(noWindow());
}

// The stored session is the one answer the launch waits for: with a keyring that takes the search
// and never answers, the tray icon and the hot keys are up at once, the rest of the launch follows
// in its order at the keyring's deadline (as signed out: Settings opens), and the answer that
// comes at last is taken.
TEST_F(AppDelegateLaunch, AKeyringThatNeverAnswersHoldsOnlyWhatNeedsItsAnswer) {
    ready();
    keychain.holdSearches = true;
    keychain.hold = true; // reads too: the token never comes either
    launch();
    log.sync();
    const QStringList upAtOnce{u"statusItem.show"_s, u"icon warning taps=0"_s, u"log shortcuts registered: 3"_s,
                               u"notch.watchPointer wired"_s};
    EXPECT_EQ(trace.lines(), upAtOnce);
    EXPECT_EQ(hotKeys(), 3);
    EXPECT_TRUE(noWindow());

    clock.advance(TavloService::keyringAnswerLimit);
    settle();
    log.sync();
    const QString launchLine = u"log launch: microphone=true accessibility=true inputMonitoring=true signedIn=false "
                               u"server=%1 globe=unknown"_s.arg(backend.url().toString());
    const QStringList lines = trace.lines();
    ASSERT_GT(lines.size(), upAtOnce.size());
    EXPECT_EQ(lines.mid(0, upAtOnce.size()), upAtOnce);
    EXPECT_EQ(lines.at(upAtOnce.size()), launchLine);
    EXPECT_TRUE(mainWindowAt(Navigation::Section::settings));
    EXPECT_FALSE(delegate->settings().signedIn());

    keychain.holdSearches = false;
    keychain.releaseSearches();
    keychain.hold = false;
    keychain.release();
    EXPECT_TRUE(delegate->settings().signedIn());
    EXPECT_TRUE(delegate->settings().ready());
}

TEST_F(AppDelegateLaunch, PreviewingThePillLeavesTheKeysAndThePointerAlone) {
    Install::markWelcomed();
    arguments << u"-previewPill"_s << u"x"_s;
    launch();
    log.sync();
    EXPECT_EQ(hotKeys(), 0);
    EXPECT_FALSE(trace.lines().contains(u"notch.watchPointer wired"_s)) << trace.lines().join(u'\n').toStdString();
    EXPECT_FALSE(trace.lines().join(u'\n').contains(u"shortcuts registered"_s));
    EXPECT_EQ(desktop.tapCount(), 0);
    EXPECT_FALSE(delegate->fnRetry().isActive());
    advance(5);
    EXPECT_EQ(desktop.tapCount(), 0);
}

// The quick-settings staging changes the settings 4 s in; the change registers no shortcut either.
TEST_F(AppDelegateLaunch, ThePreviewThatChangesTheSettingsRegistersNoShortcut) {
    Install::markWelcomed();
    arguments << u"-previewPill"_s << u"quick"_s;
    launch();
    advance(5);
    ASSERT_TRUE(delegate->store().settings().translit);
    log.sync();
    EXPECT_EQ(hotKeys(), 0);
    EXPECT_FALSE(trace.lines().join(u'\n').contains(u"shortcuts registered"_s))
        << trace.lines().join(u'\n').toStdString();
}

TEST_F(AppDelegateLaunch, OpensTheWelcomeOnANewInstallElseSettingsWhenSomethingIsMissing) {
    struct Case {
        bool needsWelcome;
        bool ready;
        bool welcome;
        bool settings;
    };
    const Case cases[] = {
        {true, true, true, false},
        {true, false, true, false},
        {false, true, false, false},
        {false, false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "needsWelcome=" << c.needsWelcome << " ready=" << c.ready);
        // A home of its own, so the welcome is due again where the case wants it.
        TempHome caseHome;
        if (!c.needsWelcome)
            Install::markWelcomed();
        signOut();
        if (c.ready)
            signIn();
        launch();
        EXPECT_EQ(delegate->windows().welcomeVisible(), c.welcome);
        EXPECT_EQ(mainWindowAt(Navigation::Section::settings), c.settings);
        if (!c.welcome && !c.settings) {
            EXPECT_TRUE(noWindow());
        }
        close();
    }
}

// The welcome's content as the window sees it: a widget that can be moved to a step.
class SteppedWelcome final : public QWidget, public OnboardingStepper {
public:
    explicit SteppedWelcome(QList<OnboardingStep> &steps) : m_steps(steps) {}
    void setStep(OnboardingStep step) override { m_steps.append(step); }

private:
    QList<OnboardingStep> &m_steps;
};

// A dictation that couldn't be typed (no accessibility) or started (no sign-in) asks for the
// settings; during the welcome that is the wizard's own step, never the main window over it, and
// the install doesn't count as welcomed for it.
TEST_F(AppDelegateLaunch, ARequestForSettingsDuringTheWelcomeShowsItsStepForWhatIsMissing) {
    signIn();
    desktop.setAccessibilityTrusted(false);
    QList<OnboardingStep> steps;
    AppDelegate &d = make();
    d.windows().welcomeContent = [&steps](OnboardingStep, std::function<void()>) { return new SteppedWelcome(steps); };
    d.launch();
    settle();
    ASSERT_TRUE(d.windows().welcomeVisible());
    Notifications &center = notifications;

    emit center.tavloOpenSettings();
    settle();
    EXPECT_EQ(steps, QList<OnboardingStep>{OnboardingStep::permissions});
    EXPECT_TRUE(d.windows().welcomeVisible());
    EXPECT_FALSE(d.windows().mainWindowVisible());
    EXPECT_FALSE(defaults.value(u"onboarded"_s).toBool());
    EXPECT_FALSE(logLines().join(u'\n').contains(u"welcome finished"_s));

    signOut();
    d.settings().refresh();
    settle();
    emit center.tavloOpenSettings();
    settle();
    EXPECT_EQ(steps, (QList<OnboardingStep>{OnboardingStep::permissions, OnboardingStep::account}));
    EXPECT_FALSE(d.windows().mainWindowVisible());
    EXPECT_FALSE(defaults.value(u"onboarded"_s).toBool());

    // once the welcome is closed, the main window's Settings again
    d.windows().welcomeWindow()->close();
    settle();
    emit center.tavloOpenSettings();
    settle();
    EXPECT_TRUE(mainWindowAt(Navigation::Section::settings));
    EXPECT_EQ(steps.size(), 2);
}

// Applications open when accessibility was switched on that can't be seen: said once, in the
// pill, and the settings model knows them at once.
TEST_F(AppDelegateLaunch, ApplicationsThatCantBeSeenAreToldOnce) {
    ready();
    AppDelegate &d = launch();
    indicator.calls.clear();
    desktop.setUnseenApplications({editor->pid()});
    ASSERT_EQ(indicator.calls.size(), 1);
    EXPECT_EQ(indicator.calls[0].state,
              PillState::notice(AccessibilityAdvice::restartNotice(), u"arrow.counterclockwise"_s));
    EXPECT_EQ(d.settings().unseenApplications(), QList<std::int32_t>{editor->pid()});
    EXPECT_EQ(d.settings().accessibilityAdvice(),
              u"Apps that were open when accessibility was switched on can't be seen by Tavlo until you restart "
              u"them: Editor."_s);
    desktop.setUnseenApplications({editor->pid(), 7});
    EXPECT_EQ(indicator.calls.size(), 1);
}

// Skip on the welcome leaves no window: the pill says where Tavlo went and how to come back. Not
// while the main window is there to be seen.
TEST_F(AppDelegateLaunch, TheWelcomeGoneSaysWhereTavloIs) {
    const struct {
        const char *name;
        bool tray;
        bool mainWindow;
        std::optional<QString> said;
    } cases[] = {
        {"InTheTray", true, false, AppDelegate::welcomeGoneToTray},
        {"NoTray", false, false, AppDelegate::welcomeGoneWithoutTray},
        {"MainWindowOpen", true, true, std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempHome caseHome; // a new install
        trayHost = c.tray;
        AppDelegate &d = launch();
        ASSERT_TRUE(d.windows().welcomeVisible());
        if (c.mainWindow)
            d.windows().showWindow(Navigation::Section::home);
        settle();
        indicator.calls.clear();
        d.windows().finishWelcome();
        settle();
        ASSERT_FALSE(d.windows().welcomeVisible());
        if (c.said) {
            ASSERT_EQ(indicator.calls.size(), 1);
            EXPECT_EQ(indicator.calls[0].state, PillState::notice(*c.said, u"info.circle"_s));
        } else {
            EXPECT_TRUE(indicator.calls.isEmpty());
        }
        close();
    }
}

TEST_F(AppDelegateLaunch, WithoutATrayHostTheMainWindowOpensAtHome) {
    ready();
    trayHost = false;
    launch();
    EXPECT_TRUE(mainWindowAt(Navigation::Section::home));
}

TEST_F(AppDelegateLaunch, APreviewTakesOverTheFirstWindowOnlyWhenItStagedOne) {
    // welcomed but signed out: without a preview the start opens Settings
    struct Case {
        QStringList arguments;
        bool welcome;
        std::optional<Navigation::Section> main;
        int panelShows;
    };
    const Case cases[] = {
        {{}, false, Navigation::Section::settings, 0},
        {{u"-section"_s, u"dictionary"_s}, false, Navigation::Section::dictionary, 0},
        {{u"-section"_s, u"nope"_s}, false, Navigation::Section::settings, 0},
        {{u"-previewWelcome"_s, u"permissions"_s}, true, std::nullopt, 0},
        {{u"-previewChanges"_s, u"1"_s}, false, Navigation::Section::settings, 1},
        {{u"-previewPill"_s, u"nope"_s}, false, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        TempHome caseHome;
        Install::markWelcomed();
        arguments = QStringList{u"tavlo"_s} + c.arguments;
        changes.calls.clear();
        launch();
        EXPECT_EQ(delegate->windows().welcomeVisible(), c.welcome);
        EXPECT_EQ(delegate->windows().mainWindowVisible(), c.main.has_value());
        if (c.main) {
            EXPECT_EQ(delegate->navigation().section(), *c.main);
        }
        EXPECT_EQ(int(changes.calls.size()), c.panelShows);
        close();
    }
}

TEST_F(AppDelegateLaunch, RetriesTheFnMonitorUntilInputMonitoringIsGranted) {
    ready();
    desktop.setListenEventAccess(false);
    launch();
    EXPECT_EQ(desktop.tapCount(), 0);
    EXPECT_TRUE(delegate->fnRetry().isActive());
    advance(3);
    desktop.setListenEventAccess(true);
    advance(0.99);
    EXPECT_EQ(desktop.tapCount(), 0);
    const int icons = statusItem.icons;
    advance(0.01);
    // The 4-s tick made the tap, redrew the icon and ended the retries.
    EXPECT_EQ(desktop.tapCount(), 1);
    EXPECT_GT(statusItem.icons, icons);
    EXPECT_FALSE(delegate->fnRetry().isActive());
    advance(4);
    EXPECT_EQ(desktop.tapCount(), 1);
}

TEST_F(AppDelegateLaunch, ReactsToTheTraySettingAndOnlyToIt) {
    ready();
    AppDelegate &d = launch();
    const auto menuBarLines = [] {
        QStringList lines;
        for (const QString &line : logLines())
            if (line.startsWith(u"menu bar icon "_s))
                lines.append(line);
        return lines;
    };
    const auto change = [&](auto edit) {
        AppStore::Settings settings = d.store().settings();
        edit(settings);
        d.store().setSettings(settings);
    };
    change([](AppStore::Settings &s) { s.showInMenuBar = false; });
    EXPECT_FALSE(statusItem.isVisible());
    change([](AppStore::Settings &s) { s.showInMenuBar = true; });
    EXPECT_TRUE(statusItem.isVisible());
    EXPECT_EQ(menuBarLines(), (QStringList{u"menu bar icon hidden"_s, u"menu bar icon shown"_s}));

    const QList<SimDesktop::HotKeyRegistration> before = desktop.registeredHotKeys();
    const qsizetype registrations = logLines().filter(u"shortcuts registered"_s).size();
    change([](AppStore::Settings &s) { s.sounds = !s.sounds; });
    EXPECT_EQ(menuBarLines().size(), 2);
    EXPECT_EQ(desktop.registeredHotKeys(), before);
    EXPECT_EQ(logLines().filter(u"shortcuts registered"_s).size(), registrations);
}

TEST_F(AppDelegateLaunch, FollowsTheApplicationWideRequests) {
    ready();
    AppDelegate &d = launch();
    ASSERT_TRUE(requested(u"v1/me"_s, 1));
    Notifications &center = notifications;

    emit center.tavloShortcutRecording(true);
    EXPECT_EQ(hotKeys(), 0);
    emit center.tavloShortcutRecording(false);
    EXPECT_EQ(hotKeys(), 3);

    d.navigation().setPendingEdit(u"stale"_s);
    emit center.tavloEditTransform(std::nullopt);
    EXPECT_EQ(d.navigation().pendingEdit(), std::nullopt);
    EXPECT_TRUE(mainWindowAt(Navigation::Section::transforms));
    emit center.tavloEditTransform(u"polish"_s);
    EXPECT_EQ(d.navigation().pendingEdit(), u"polish"_s);

    emit center.tavloOpenSettings();
    EXPECT_TRUE(mainWindowAt(Navigation::Section::settings));

    // Coming to the front reloads the account, only for someone signed in. (The windows shown
    // above made the application active once already; that reload is done after the drain.)
    drain();
    int loads = backend.count(u"v1/me"_s);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(requested(u"v1/me"_s, loads + 1));
    signOut();
    drain();
    loads = backend.count(u"v1/me"_s);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    settle();
    drain();
    EXPECT_EQ(backend.count(u"v1/me"_s), loads);

    // Once the delegate is gone, the requests reach nothing (and the notch's buttons nothing).
    keychain.setItem(TavloService::sessionService, sessionToken.toUtf8());
    close();
    indicator.calls.clear();
    emit center.tavloOpenSettings();
    emit center.tavloEditTransform(u"polish"_s);
    emit center.tavloShortcutRecording(true);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    pill.notch().onListen();
    pill.notch().onStopListening();
    pill.notch().onOpenSettings();
    settle();
    drain();
    EXPECT_EQ(backend.count(u"v1/me"_s), loads);
    EXPECT_TRUE(indicator.calls.isEmpty());
}

TEST_F(AppDelegateLaunch, TheNotchStartsAndStopsHandsFreeDictationAndOpensSettings) {
    ready();
    AppDelegate &d = launch();
    NotchControls &notch = pill.notch();

    // While fn arms the microphone, the notch's logo does nothing.
    fnDown();
    advance(0.05);
    ASSERT_EQ(d.dictation().phase(), DictationController::Phase::armed());
    notch.onListen();
    advance(0.05);
    EXPECT_EQ(d.dictation().phase(), DictationController::Phase::armed());
    fnUp();
    advance(1);
    ASSERT_EQ(d.dictation().phase(), DictationController::Phase::idle());

    notch.onListen();
    advance(0.5);
    EXPECT_EQ(d.dictation().phase(), DictationController::Phase::recording(true));
    notch.onStopListening();
    EXPECT_EQ(d.dictation().phase(), DictationController::Phase::finishing());
    // The finish runs its course (at most its time-out) before the test ends. It first waits for
    // the session's token from the local backend, which answers in real time: the clock moves on
    // only while that answer is awaited, until the dictation is over.
    EXPECT_TRUE(waitUntil([&] {
        advance(0.05);
        return d.dictation().phase() == DictationController::Phase::idle();
    })) << d.dictation().phase().toString().toStdString();

    notch.onOpenSettings();
    EXPECT_TRUE(mainWindowAt(Navigation::Section::settings));
}

TEST_F(AppDelegateLaunch, ARefusedApiURLIsLoggedOnceAndTheBuildsAddressServes) {
    ready();
    defaults.setValue(u"apiURL"_s, u"https://ada:hunter2@b.example"_s);
    buildApiURL = backend.url().toString();
    launch();
    const QStringList refused = logLines().filter(u"apiURL refused"_s);
    EXPECT_EQ(refused, QStringList{u"apiURL refused: it holds a user name or password"_s});
    EXPECT_TRUE(logLines().filter(u"hunter2"_s).isEmpty());
    EXPECT_EQ(delegate->service().baseURL(), std::optional<QUrl>(backend.url()));
    EXPECT_EQ(delegate->service().addressRefusal(), std::optional<QString>(u"it holds a user name or password"_s));
}

// A save that fails is told once in an alert that names the folder; the one that works again, on
// the indicator; the files then hold what the user changed meanwhile.
TEST_F(AppDelegateLaunch, AFailingSaveIsToldOnceAndItsRecoveryToo) {
    ready();
    AppDelegate &d = launch();
    AppStore &ownStore = d.store();
    const QString settingsPath = ownStore.folder() + u"/settings.json"_s;
    QFile::remove(settingsPath);
    ASSERT_TRUE(QDir().mkdir(settingsPath));

    AppStore::Settings changed = ownStore.settings();
    changed.dictionary = QStringList{u"Tavlo"_s};
    ownStore.setSettings(changed);
    clock.advance(AppStore::saveDelay);
    settle();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].message, u"Tavlo couldn't save your settings."_s);
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(ownStore.folder()));
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(u"keeps your changes and tries again"_s));

    changed.emoji = !changed.emoji;
    ownStore.setSettings(changed);
    clock.advance(AppStore::saveDelay);
    settle();
    EXPECT_EQ(alerts.shown.size(), 1) << "told once";

    ASSERT_TRUE(QDir().rmdir(settingsPath));
    changed.sounds = !changed.sounds;
    ownStore.setSettings(changed);
    clock.advance(AppStore::saveDelay);
    settle();
    const auto *shown = indicator.last(u"show"_s);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state, PillState::notice(u"Your changes are saved again."_s, u"checkmark.circle"_s));
    QFile file(settingsPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<QJsonObject> saved = Json::parseObject(file.readAll());
    ASSERT_TRUE(saved);
    EXPECT_EQ(AppStore::Settings::fromJson(*saved), ownStore.settings());
    EXPECT_EQ(alerts.shown.size(), 1);
}

} // namespace
