#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "EngineKit/TavloService.h"
#include "Platform/Permissions.h"
#include "Tavlo/Models/SignInSheet.h"
#include "Tavlo/System/LaunchAtLogin.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class Desktop;

// The software updater as the account model sees it: one flag for automatic checks, one for
// automatic downloads. Builds without an update feed have none.
class Updater {
public:
    virtual ~Updater() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    // Looks for an update now, as the user asked.
    virtual void checkForUpdates() {}
};

// What the user sees about setup: the three permissions, the system's fn-key setting, whether
// someone is signed in and as whom, a one-line account message, the login item and automatic
// updates. Drives sign-in, sign-out and account deletion through the service. Main thread only;
// each change signal fires only when its value really changed.
//
// Nothing here throws to the caller: backend failures become accountMessage text.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    SettingsModel(TavloService &service, Desktop &desktop, SignInPresenter &presenter, Clock &clock,
                  LaunchAtLogin launchItem = LaunchAtLogin(), QObject *parent = nullptr);
    ~SettingsModel() override;

    TavloService &service() const { return m_service; }
    SignInSheet &sheet() { return m_sheet; }

    bool microphone() const { return m_microphone; }
    bool accessibility() const { return m_accessibility; }
    // Why accessibility is off (or on), as the desktop tells.
    AccessibilityState accessibilityState() const { return m_accessibilityState; }
    // The applications that can't be seen on the accessibility bus until they restart.
    const QList<std::int32_t> &unseenApplications() const { return m_unseen; }
    // The line under the Accessibility rows: why it is off and what to do, and that some
    // applications can't be seen until they restart; empty when nothing needs saying.
    QString accessibilityAdvice() const;
    bool inputMonitoring() const { return m_inputMonitoring; }
    Permissions::GlobeKeyAction globeKey() const { return m_globeKey; }
    bool signedIn() const { return m_signedIn; }
    const std::optional<TavloService::Account> &account() const { return m_account; }
    // The provider whose sign-in runs; none while no sign-in runs.
    const std::optional<QString> &signingIn() const { return m_signingIn; }
    const QString &accountMessage() const { return m_accountMessage; }
    bool launchAtLogin() const { return m_launchAtLogin; }
    bool autoUpdate() const { return m_autoUpdate; }
    Updater *updater() const { return m_updater.get(); }

    // Every permission granted and someone signed in.
    bool ready() const { return m_microphone && m_accessibility && m_inputMonitoring && m_signedIn; }
    // The backend runs on this computer ("127.0.0.1" or "localhost"): the test account is offered.
    bool isLocalServer() const;

    // The sign-in providers the pages offer, with their button titles ("dev" only while
    // isLocalServer()).
    static inline const QString apple = QStringLiteral("apple");
    static inline const QString google = QStringLiteral("google");
    static inline const QString dev = QStringLiteral("dev");

    // Re-reads the permissions and the fn-key setting, takes whether a session is stored from
    // what the service knows and asks the keyring again; its answer, when it differs, changes
    // signedIn later (the keyring is another program: never waited for here).
    void refresh();
    // Fetches the account; does nothing at all while signed out (after the keyring's answer,
    // or what was known when it gives none in time).
    QCoro::Task<> loadAccount();

    // These start their work and return its task, which callers may drop. signIn does nothing
    // while another sign-in runs.
    QCoro::Task<> signIn(QString provider);
    QCoro::Task<> signOut();
    QCoro::Task<> deleteAccount();
    // Asks for the microphone while the desktop hasn't decided, and re-reads the permissions with
    // the answer; once it has decided, opens the microphone's settings, the only way left.
    QCoro::Task<> requestMicrophone();
    // Switches accessibility on and re-reads the permissions with the outcome, within about a
    // second: the row turns green, or accessibilityState says why not.
    QCoro::Task<> requestAccessibility();
    // Opens the desktop's settings at `pane`; tells settingsOpened when something opened.
    bool openSettings(SettingsPane pane);

    // Registers or removes the login item; the flag then shows what is really there.
    void setLaunchAtLogin(bool on);
    // Automatic checks stay on either way; the flag decides automatic downloads.
    void setAutoUpdate(bool on);
    // Set once at launch, when the build has an updater.
    void setUpdater(std::shared_ptr<Updater> updater);

    // Run at the end of every refresh().
    std::function<void()> onRefresh = [] {};
    // Brings the application to the front after a sign-in (set by the application to raise its
    // open windows).
    std::function<void()> activate = [] {};

signals:
    void microphoneChanged();
    void accessibilityChanged();
    void accessibilityStateChanged();
    void unseenApplicationsChanged();
    // A settings window of the desktop was opened for the user.
    void settingsOpened();
    void inputMonitoringChanged();
    void globeKeyChanged();
    void signedInChanged();
    void accountChanged();
    void signingInChanged();
    void accountMessageChanged();
    void launchAtLoginChanged();
    void autoUpdateChanged();
    void readyChanged();

private:
    QCoro::Task<> runSignIn(QString provider);
    void followSession();
    QCoro::Task<TavloService::Account> browserSignIn(QString provider);

    void setMicrophone(bool value);
    void setAccessibility(bool value);
    void setInputMonitoring(bool value);
    void setGlobeKey(Permissions::GlobeKeyAction value);
    void setSignedIn(bool value);
    void setAccount(const std::optional<TavloService::Account> &value);
    void setSigningIn(const std::optional<QString> &value);
    void setAccountMessage(const QString &value);
    void setLaunchAtLoginFlag(bool value);
    void setAutoUpdateFlag(bool value);

    TavloService &m_service;
    Desktop &m_desktop;
    LaunchAtLogin m_launchItem;
    std::shared_ptr<Updater> m_updater;

    bool m_microphone = false;
    bool m_accessibility = false;
    AccessibilityState m_accessibilityState = AccessibilityState::off;
    // What the last Turn On found: while the state is still that, the advice says so.
    std::optional<AccessibilityState> m_accessibilityFound;
    QList<std::int32_t> m_unseen;
    QStringList m_unseenNames; // theirs, where the workspace knows them
    bool m_inputMonitoring = false;
    Permissions::GlobeKeyAction m_globeKey = Permissions::GlobeKeyAction::unknown;
    bool m_signedIn = false;
    std::optional<TavloService::Account> m_account;
    std::optional<QString> m_signingIn;
    QString m_accountMessage;
    bool m_launchAtLogin = false;
    bool m_autoUpdate = false;

    // Coroutines resumed after the model is gone (the sheet ends its waits while it is being
    // destroyed, a reply arrives late) find this ended and touch nothing.
    Lifetime m_lifetime;
    SignInSheet m_sheet;
};
