#pragma once

#include "Tavlo/Models/KeyName.h"

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "EngineKit/GeminiLive.h"
#include "EngineKit/TavloService.h"
#include "Platform/AudioInput.h"
#include "Tavlo/Controllers/DictationController.h"
#include "Tavlo/Controllers/SecureInputWatch.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Controllers/TrayMenu.h"
#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Preview/PreviewHarness.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Shell/AppWindows.h"

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class Alerts;
class Appearance;
class ChangesPanel;
class Desktop;
class Indicator;
class KeychainSecret;
class Notifications;
class QWidget;
class SignInPresenter;
class SoundPlayer;
class StatusItem;

// The composition root: owns every long-lived component, wires them to each other at launch,
// reacts to the app-wide notifications and decides what the user sees first.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // What the process provides from outside: the desktop and the real (or test) pieces.
    struct Environment {
        Desktop &desktop;
        Clock &clock;
        AudioInputFactory audioInput;
        LiveSessionFactory liveSession;
        KeychainSecret &keychain;
        Indicator &pill;
        ChangesPanel &changes;
        SoundPlayer &sounds;
        StatusItem &statusItem;
        Alerts &alerts;
        SignInPresenter &signIn;
        QSettings &defaults;
        // The app-wide requests: the delegate follows them, the controllers post to them.
        Notifications &notifications;
        // The watcher of the palette the About window follows.
        Appearance &appearance;
        // The window contents; unset leaves the windows' placeholders.
        std::function<QWidget *()> mainContent;
        std::function<QWidget *(OnboardingStep step, std::function<void()> finish)> welcomeContent;
        // The notch's quick settings; unset leaves the notch without its hover menu.
        std::function<QWidget *()> makeQuickSettings;
        // The build's backend URL; empty when the build sets none.
        QString buildApiURL;
        KeyName fnKey;
        QStringList arguments;
        // Whether the desktop has a tray to show the status item in.
        std::function<bool()> trayAvailable = [] { return true; };
    };

    static constexpr Clock::Duration fnRetryPeriod = Clock::seconds(2.0);
    // Said when the welcome closes with no window of Tavlo's left on screen.
    static inline const QString welcomeGoneToTray =
        QStringLiteral("Tavlo is in the tray now: its icon's menu opens Tavlo and Settings.");
    static inline const QString welcomeGoneWithoutTray =
        QStringLiteral("Tavlo keeps running: start it again to open its window.");
    static constexpr Clock::Duration welcomeGoneTime = Clock::seconds(6.0);

    explicit AppDelegate(Environment environment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The backend base URL: `apiURL` when it is a string, then the build's value. Absent or empty
    // candidates are skipped (not trimmed); one counts only when it parses strictly with a scheme
    // and a host and the service would send a session to it.
    static std::optional<QUrl> serverURL(const QVariant &userDefault, const QString &buildValue);
    // The same choice, with the reason a set `apiURL` was refused (in words for the user; it never
    // repeats the address, which may hold a password). Empty strings are not refused, only skipped.
    struct ServerChoice {
        std::optional<QUrl> url;
        std::optional<QString> refusal;
    };
    static ServerChoice chooseServer(const QVariant &userDefault, const QString &buildValue);

    void launch();
    void reopen();
    // Quit, asked for (the tray, a signal): the clipboard is given back and handed to a clipboard
    // manager while the loop still runs, then the loop ends. A second ask while that runs waits
    // for the first.
    void quit();
    // The loop is ending (whoever ended it): the settings are written.
    void terminate();
    // How long quitting waits for a clipboard manager to take what is on the clipboard.
    static constexpr Clock::Duration quitHandOverTimeout = Clock::seconds(1.0);

    // The pair "-previewPill <value>" among the arguments.
    bool isPreviewingPill() const;
    // Stages what the preview arguments ask for; whether a preview took over the start, so that
    // nothing opens by itself.
    bool showPreview();

    AppStore &store() { return m_store; }
    TavloService &service() { return m_service; }
    Navigation &navigation() { return m_navigation; }
    DictationController &dictation() { return m_dictation; }
    SettingsModel &settings() { return m_settings; }
    TransformController &transforms() { return m_transforms; }
    TrayMenu &tray() { return m_tray; }
    AppWindows &windows() { return m_windows; }
    SecureInputWatch &watch() { return m_watch; }
    const RepeatingTimer &fnRetry() const { return m_fnRetry; }

private:
    // The launch from the stored session's answer on (the log line, the fn monitor, the
    // account, the first window), in the same order.
    QCoro::Task<> finishLaunch(bool previewing);
    QCoro::Task<> leave();
    bool m_leaving = false;
    void settingsChanged();
    void explainSaveFailure(const QStringList &files);
    void observe();
    bool ownPopupIsOpen() const;

    Environment m_env;
    AppStore m_store;
    ServerChoice m_server;
    TavloService m_service;
    Navigation m_navigation;
    DictationController m_dictation;
    SettingsModel m_settings;
    TransformController m_transforms;
    TrayMenu m_tray;
    AppWindows m_windows;
    SecureInputWatch m_watch;
    RepeatingTimer m_fnRetry;
    // Made only for a preview; its timers run for the life of the process.
    std::unique_ptr<PreviewHarness> m_preview;
    // declared last, so it ends first: a launch resuming while the delegate goes touches nothing
    Lifetime m_lifetime;
};
