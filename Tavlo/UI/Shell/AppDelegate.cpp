#include "Tavlo/UI/Shell/AppDelegate.h"

#include "Base/Detached.h"
#include "Base/EnumTable.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/ClipboardSwap.h"
#include "Platform/Permissions.h"
#include "Tavlo/Controllers/ControllerViews.h"
#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Models/Alerts.h"
#include "Tavlo/Models/Install.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Models/StatusItem.h"
#include "Tavlo/System/Log.h"

#include <QApplication>
#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QString flag(bool value) { return value ? u"true"_s : u"false"_s; }

} // namespace

AppDelegate::AppDelegate(Environment environment, QObject *parent)
    : QObject(parent), m_env(std::move(environment)), m_store(m_env.clock),
      m_server(chooseServer(m_env.defaults.value(u"apiURL"_s), m_env.buildApiURL)),
      m_service(m_server.url, m_env.keychain, m_env.clock),
      m_dictation(m_store, m_service, m_env.desktop, m_env.clock, m_env.pill, m_env.audioInput, m_env.liveSession,
                  m_env.sounds, m_env.notifications),
      m_settings(m_service, m_env.desktop, m_env.signIn, m_env.clock),
      m_transforms(m_store, m_env.pill, m_env.changes, m_service, m_env.desktop, m_env.clock, m_env.notifications),
      m_tray(m_store, m_settings, m_dictation, m_transforms, m_env.statusItem, m_env.alerts, m_env.desktop,
             m_env.clock),
      m_windows(m_navigation, m_store, m_settings, m_env.desktop, m_env.clock, m_env.appearance),
      m_watch(m_env.desktop, m_env.clock, m_env.pill, m_env.alerts, m_windows) {
    if (m_server.refusal)
        Log::write(u"apiURL refused: "_s + *m_server.refusal);
    m_service.setAddressRefusal(m_server.refusal);
    // Unset contents keep the windows' placeholders.
    if (m_env.mainContent)
        m_windows.mainContent = m_env.mainContent;
    if (m_env.welcomeContent)
        m_windows.welcomeContent = m_env.welcomeContent;
}

AppDelegate::~AppDelegate() = default;

std::optional<QUrl> AppDelegate::serverURL(const QVariant &userDefault, const QString &buildValue) {
    return chooseServer(userDefault, buildValue).url;
}

namespace {

// Why `text` is no base URL, or none when it is one.
std::optional<QString> refusalOf(const QString &text) {
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return u"it isn't a complete web address"_s;
    if (!url.userInfo().isEmpty())
        return u"it holds a user name or password"_s;
    if (!TavloService::acceptsBaseURL(url))
        return u"only https addresses are allowed, or http to this computer"_s;
    return std::nullopt;
}

} // namespace

AppDelegate::ServerChoice AppDelegate::chooseServer(const QVariant &userDefault, const QString &buildValue) {
    ServerChoice choice;
    if (userDefault.isValid() && !userDefault.isNull()) {
        if (userDefault.typeId() != QMetaType::QString) {
            choice.refusal = u"it isn't text"_s;
        } else if (const QString text = userDefault.toString(); !text.isEmpty()) {
            choice.refusal = refusalOf(text);
            if (!choice.refusal) {
                choice.url = QUrl(text, QUrl::StrictMode);
                return choice;
            }
        }
    }
    if (!buildValue.isEmpty() && !refusalOf(buildValue))
        choice.url = QUrl(buildValue, QUrl::StrictMode);
    return choice;
}

bool AppDelegate::isPreviewingPill() const { return LaunchArgs(m_env.arguments).isPreviewingPill(); }

bool AppDelegate::showPreview() {
    const PreviewPlan plan = PreviewPlan::from(LaunchArgs(m_env.arguments));
    if (plan == PreviewPlan())
        return false;
    PreviewHarness::Windows windows;
    windows.showWelcome = [this](OnboardingStep step) { m_windows.showWelcome(step); };
    windows.showWindow = [this](Navigation::Section section) { m_windows.showWindow(section); };
    windows.toggleChanges = [this] { m_transforms.toggleChanges(); };
    windows.hasKeyWindow = [] { return QApplication::activeWindow() != nullptr; };
    m_preview = std::make_unique<PreviewHarness>(m_store, m_navigation, m_env.pill, m_env.desktop, m_env.clock,
                                                 std::move(windows));
    return m_preview->stage(plan);
}

bool AppDelegate::ownPopupIsOpen() const {
    const QWidget *popup = QApplication::activePopupWidget();
    return popup != nullptr;
}

void AppDelegate::launch() {
    const bool previewing = isPreviewingPill();

    // The tray item, shown exactly when the settings say so.
    m_env.statusItem.setVisible(m_store.settings().showInMenuBar);
    m_tray.updateIcon();

    // With the welcome gone and no window left, say where Tavlo is and how to come back to it.
    m_windows.onWelcomeGone = [this] {
        const bool inTray = m_env.trayAvailable() && m_store.settings().showInMenuBar;
        m_env.pill.show(PillState::notice(inTray ? welcomeGoneToTray : welcomeGoneWithoutTray, u"info.circle"_s),
                        welcomeGoneTime);
    };

    m_tray.openHome = [this] { m_windows.showWindow(Navigation::Section::home); };
    m_tray.openSettings = [this] { m_windows.showWindow(Navigation::Section::settings); };
    m_tray.openAbout = [this] { m_windows.showAbout(); };
    m_tray.activate = [this] { m_windows.bringToFront(); };
    m_tray.quit = [this] { quit(); };
    m_tray.fnKey = m_env.fnKey.text();
    m_tray.secureInputBlocker = [this] { return m_watch.blocker(); };
    m_tray.explainSecureInput = [this] { m_watch.explain(); };

    m_dictation.onChange = [this] { m_tray.updateIcon(); };
    m_dictation.transform = m_transforms.refiner();
    m_dictation.onOptionDown = [this] { m_transforms.prewarm(); };
    m_transforms.canStart = [this] { return m_dictation.phase() == DictationController::Phase::idle(); };
    m_dictation.isSignedIn = [this] { return m_service.hasSession(); };
    m_store.onSettingsChanged = [this] { settingsChanged(); };
    // Said when the loop is free again, never from inside a write: at quit nobody could act on it.
    const QPointer<AppDelegate> owner(this);
    m_store.onSaveFailed = [owner](const QStringList &files) {
        if (owner)
            owner->m_env.clock.schedule(Clock::Duration::zero(), [owner, files] {
                if (owner)
                    owner->explainSaveFailure(files);
            });
    };
    m_store.onSavedAgain = [owner] {
        if (owner)
            owner->m_env.pill.show(PillState::notice(u"Your changes are saved again."_s, u"checkmark.circle"_s),
                                   Clock::seconds(4));
    };

    if (!previewing)
        m_transforms.registerShortcuts(true);

    // The notch is the pill's and may outlive the delegate: its callbacks hold the delegate weakly.
    NotchControls &notch = m_env.pill.notch();
    const QPointer<AppDelegate> self(this);
    notch.onListen = [self] {
        if (self && self->m_dictation.phase() == DictationController::Phase::idle())
            self->m_dictation.begin(true);
    };
    notch.onStopListening = [self] {
        if (self)
            self->m_dictation.stop();
    };
    notch.onOpenSettings = [self] {
        if (self)
            self->m_windows.showWindow(Navigation::Section::settings);
    };
    if (m_env.makeQuickSettings)
        notch.makeQuickSettings = m_env.makeQuickSettings;
    if (!previewing)
        notch.watchPointer();

    // Applications open when accessibility was switched on, that can't be seen until they
    // restart: said once, and the Permissions card shows it while they run.
    if (AccessibilityStatus *status = m_env.desktop.accessibilityStatus()) {
        status->onUnseen = [self] {
            if (!self)
                return;
            self->m_env.pill.show(PillState::notice(AccessibilityAdvice::restartNotice(), u"arrow.counterclockwise"_s),
                                  Clock::seconds(6));
            self->m_settings.refresh();
        };
    }

    observe();
    startDetached(finishLaunch(previewing));
}

QCoro::Task<> AppDelegate::finishLaunch(bool previewing) {
    const Lifetime::Watch alive = m_lifetime.watch();
    // The answers the rest of the launch needs, asked at once: whether a session is stored, and
    // whether accessibility is on (a desktop may still be hearing from its accessibility bus).
    // Each is awaited within its own deadline, so the tray icon, the hot keys and the event loop
    // run meanwhile; without an answer the launch goes on with what is known.
    QCoro::Task<bool> session = m_service.checkSession();
    QCoro::Task<bool> trusted = m_env.desktop.accessibility().checkTrusted(false);
    co_await std::move(session);
    co_await std::move(trusted);
    if (!alive)
        co_return;

    // No updater on this platform.
    m_settings.refresh();
    m_service.prefetchDictationToken();

    const std::optional<QUrl> &base = m_service.baseURL();
    Log::write(u"launch: microphone="_s + flag(m_settings.microphone()) + u" accessibility="_s +
               flag(m_settings.accessibility()) + u" inputMonitoring="_s + flag(m_settings.inputMonitoring()) +
               u" signedIn="_s + flag(m_settings.signedIn()) + u" server="_s +
               (base ? base->toString(QUrl::RemoveUserInfo) : u"none"_s) + u" globe="_s +
               toString(m_settings.globeKey()));

    if (!previewing) {
        const bool started = m_dictation.fn().start();
        m_dictation.onChange();
        if (!started) {
            m_fnRetry.start(m_env.clock, fnRetryPeriod, [this] {
                const bool ok = m_dictation.fn().start();
                m_dictation.onChange();
                if (ok) {
                    m_fnRetry.cancel();
                    m_tray.updateIcon();
                }
            });
        }
    }

    m_watch.fnKey = m_env.fnKey.text();
    // the tray's status line and the secure-input alert name the key as it is now
    connect(m_env.fnKey.notifier(), &KeyName::Notifier::changed, this, [this] {
        m_tray.fnKey = m_watch.fnKey = m_env.fnKey.text();
        m_tray.updateIcon();
    });
    m_watch.updateIcon = [this] { m_tray.updateIcon(); };
    m_watch.dictationIdle = [this] { return m_dictation.phase() == DictationController::Phase::idle(); };
    m_watch.ownPopupOpen = [this] { return ownPopupIsOpen(); };
    m_watch.start();

    startDetached(m_settings.loadAccount());

    if (showPreview())
        co_return;
    if (Install::needsWelcome())
        m_windows.showWelcome(OnboardingStep::welcome);
    else if (!m_settings.ready())
        m_windows.showWindow(Navigation::Section::settings);
    else if (!m_env.trayAvailable())
        m_windows.showWindow(m_navigation.section());
}

void AppDelegate::reopen() { m_windows.showWindow(m_navigation.section()); }

void AppDelegate::quit() {
    if (!m_leaving)
        startDetached(leave());
}

QCoro::Task<> AppDelegate::leave() {
    m_leaving = true;
    // A paste or a selection read still holding the clipboard gives it back before we go, and what
    // is on it then (the user's contents, or a text left there for them) goes to a clipboard
    // manager, where there is one: on X11 our contents end with our connection. Both need the loop.
    ClipboardSwap::restoreAll(m_env.desktop.serviceState());
    co_await m_env.desktop.pasteboard().handOverAtQuit(quitHandOverTimeout);
    QCoreApplication::quit();
}

void AppDelegate::terminate() {
    // (a loop ended without quit(): the clipboard is given back as far as that still goes)
    if (!m_leaving)
        ClipboardSwap::restoreAll(m_env.desktop.serviceState());
    m_store.saveNow();
}

void AppDelegate::explainSaveFailure(const QStringList &files) {
    const QString what = files.size() > 1                 ? u"your settings and history"_s
                         : files.value(0) == u"history"_s ? u"your history"_s
                                                          : u"your settings"_s;
    m_env.alerts.open(Alert{u"Tavlo couldn't save "_s + what + u"."_s,
                            u"The folder "_s + m_store.folder() +
                                u" can't be written to (it may be read-only or the disk full). Tavlo keeps your "
                                u"changes and tries again with your next change and when it quits."_s,
                            {u"OK"_s}},
                      [](std::optional<int>) {});
}

void AppDelegate::settingsChanged() {
    // A preview of the indicator changes the settings too (the quick-settings staging): it still
    // takes no key of the desktop's.
    if (!isPreviewingPill())
        m_transforms.registerShortcuts(false);
    m_tray.syncVisibility();
}

void AppDelegate::observe() {
    Notifications &center = m_env.notifications;
    // Asked by a dictation that couldn't go ahead (no sign-in, no accessibility). While the
    // welcome is open, its own step for what is missing is the place, not the main window
    // over the wizard.
    connect(&center, &Notifications::tavloOpenSettings, this, [this] {
        if (m_windows.welcomeVisible())
            m_windows.showWelcomeAt(m_settings.signedIn() ? OnboardingStep::permissions : OnboardingStep::account);
        else
            m_windows.showWindow(Navigation::Section::settings);
    });
    connect(&center, &Notifications::tavloEditTransform, this, [this](const std::optional<QString> &id) {
        m_navigation.setPendingEdit(id);
        m_windows.showWindow(Navigation::Section::transforms);
    });
    connect(&center, &Notifications::tavloShortcutRecording, this,
            [this](bool recording) { m_transforms.setPaused(recording); });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // loadAccount asks the keyring itself and does nothing without a session
        if (state == Qt::ApplicationActive)
            startDetached(m_settings.loadAccount());
    });
}
