#include "Tavlo/Models/SettingsModel.h"

#include "Base/Detached.h"
#include "Base/EnumTable.h"
#include "Base/UserFacingError.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Desktop.h"
#include "Tavlo/System/Log.h"

#include <QPointer>
#include <QStringList>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

using ServiceError = TavloService::ServiceError;

// What a failed call should tell the user: the error's own sentence. Cancelled is told apart
// because it shows nothing.
struct Failure {
    QString description;
    bool cancelled = false;
    bool signedOut = false;
};

Failure failureOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError &e) {
        const auto *service = dynamic_cast<const ServiceError *>(&e);
        const auto kind = service ? std::optional(service->kind()) : std::nullopt;
        return {e.description(), kind == ServiceError::Kind::cancelled, kind == ServiceError::Kind::signedOut};
    } catch (const std::exception &e) {
        return {QString::fromUtf8(e.what())};
    } catch (...) {
        return {QStringLiteral("something went wrong")};
    }
}

} // namespace

SettingsModel::SettingsModel(TavloService &service, Desktop &desktop, SignInPresenter &presenter, Clock &clock,
                             LaunchAtLogin launchItem, QObject *parent)
    : QObject(parent), m_service(service), m_desktop(desktop), m_launchItem(std::move(launchItem)),
      m_signedIn(service.hasSession()), m_launchAtLogin(m_launchItem.isEnabled()),
      m_sheet(desktop.workspace(), presenter, clock) {
    // The keyring answers later (or never): the model follows what the service comes to know.
    connect(&m_service, &TavloService::sessionPresenceChanged, this, &SettingsModel::followSession);
    startDetached(m_service.checkSession());
    // The accessibility bus tells of its changes: nobody has to keep asking for them.
    if (AccessibilityStatus *status = m_desktop.accessibilityStatus()) {
        status->onChange = [self = QPointer<SettingsModel>(this)] {
            if (self)
                self->refresh();
        };
    }
}

SettingsModel::~SettingsModel() {
    // before the sheet ends its waits, which resumes our sign-in
    m_lifetime.end();
}

bool SettingsModel::isLocalServer() const {
    const std::optional<QUrl> &base = m_service.baseURL();
    if (!base)
        return false;
    const QString host = base->host();
    return host == u"127.0.0.1" || host == u"localhost";
}

void SettingsModel::refresh() {
    const bool wasReady = ready();
    setMicrophone(Permissions::microphone(m_desktop) == MicrophoneAuthorization::authorized);
    setAccessibility(Permissions::accessibility(m_desktop));
    if (const AccessibilityState state = Permissions::accessibilityState(m_desktop); state != m_accessibilityState) {
        m_accessibilityState = state;
        emit accessibilityStateChanged();
    }
    QList<std::int32_t> unseen = Permissions::unseenApplications(m_desktop);
    QStringList unseenNames = Permissions::unseenApplicationNames(m_desktop);
    if (unseen != m_unseen || unseenNames != m_unseenNames) {
        m_unseen = std::move(unseen);
        m_unseenNames = std::move(unseenNames);
        emit unseenApplicationsChanged();
    }
    setInputMonitoring(Permissions::inputMonitoring(m_desktop));
    setGlobeKey(Permissions::globeKeyAction(m_desktop));
    setSignedIn(m_service.hasSession());
    if (!m_signedIn)
        setAccount(std::nullopt);
    if (ready() != wasReady)
        emit readyChanged();
    onRefresh();
    // Asked, not awaited: an answer that differs comes through followSession().
    startDetached(m_service.checkSession());
}

void SettingsModel::followSession() {
    const bool wasReady = ready();
    setSignedIn(m_service.hasSession());
    if (!m_signedIn)
        setAccount(std::nullopt);
    if (ready() != wasReady)
        emit readyChanged();
}

QCoro::Task<> SettingsModel::loadAccount() {
    const Lifetime::Watch alive = m_lifetime.watch();
    // the keyring's answer, within its deadline; without one, what was known
    const bool present = co_await m_service.checkSession();
    if (!alive || !present)
        co_return;
    std::optional<TavloService::Account> account;
    std::exception_ptr error;
    try {
        account = co_await m_service.status();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    if (account) {
        setAccount(account);
    } else {
        const Failure failure = failureOf(error);
        setAccountMessage(failure.signedOut ? QString() : failure.description);
    }
    refresh();
}

QCoro::Task<> SettingsModel::requestMicrophone() {
    if (Permissions::microphone(m_desktop) != MicrophoneAuthorization::notDetermined) {
        openSettings(SettingsPane::microphone);
        co_return;
    }
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await Permissions::requestMicrophone(m_desktop);
    if (alive)
        refresh();
}

QCoro::Task<> SettingsModel::requestAccessibility() {
    const Lifetime::Watch alive = m_lifetime.watch();
    const AccessibilityState state = co_await Permissions::switchOnAccessibility(m_desktop);
    if (!alive)
        co_return;
    Log::write(u"accessibility: turn on gave "_s + toString(state));
    // The row says what the try found, even when the state stayed as it was.
    const bool news = std::exchange(m_accessibilityFound, state) != state;
    refresh();
    if (news)
        emit accessibilityStateChanged();
}

QString SettingsModel::accessibilityAdvice() const {
    QStringList lines;
    if (!m_accessibility)
        lines.append(AccessibilityAdvice::reason(m_accessibilityState, m_accessibilityFound == m_accessibilityState));
    if (!m_unseen.isEmpty())
        lines.append(AccessibilityAdvice::unseenReason(m_unseenNames));
    lines.removeAll(QString());
    return lines.join(u'\n');
}

bool SettingsModel::openSettings(SettingsPane pane) {
    if (!Permissions::openSettings(m_desktop, pane))
        return false;
    emit settingsOpened();
    return true;
}

QCoro::Task<> SettingsModel::signIn(QString provider) {
    if (m_signingIn)
        co_return;
    setSigningIn(provider);
    setAccountMessage(QString());
    co_await runSignIn(provider);
}

QCoro::Task<TavloService::Account> SettingsModel::browserSignIn(QString provider) {
    const std::optional<TavloService::SignInRequest> request = m_service.signInRequest(provider);
    if (!request) {
        if (!m_service.isConfigured())
            throw ServiceError::notConfigured();
        // a provider the backend doesn't offer, or no secure random source
        throw ServiceError::refused(QStringLiteral("couldn't start the sign-in"));
    }
    const Lifetime::Watch alive = m_lifetime.watch();
    const QUrl callback = co_await m_sheet.run(request->url);
    if (!alive)
        throw ServiceError::cancelled();
    co_return co_await m_service.completeSignIn(*request, callback);
}

QCoro::Task<> SettingsModel::runSignIn(QString provider) {
    const Lifetime::Watch alive = m_lifetime.watch();
    std::optional<TavloService::Account> account;
    std::exception_ptr error;
    try {
        if (provider == dev)
            account = co_await m_service.signInForDevelopment();
        else
            account = co_await browserSignIn(provider);
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;

    if (account) {
        setAccount(account);
        Log::write(QStringLiteral("signed in with ") + provider);
        co_await loadAccount();
        if (!alive)
            co_return;
        activate();
    } else {
        const Failure failure = failureOf(error);
        setAccountMessage(failure.cancelled ? QString() : QStringLiteral("Couldn't sign in: ") + failure.description);
    }
    refresh();
    setSigningIn(std::nullopt);
}

QCoro::Task<> SettingsModel::signOut() {
    const Lifetime::Watch alive = m_lifetime.watch();
    co_await m_service.signOut();
    if (!alive)
        co_return;
    setAccountMessage(QString());
    refresh();
}

QCoro::Task<> SettingsModel::deleteAccount() {
    const Lifetime::Watch alive = m_lifetime.watch();
    std::exception_ptr error;
    try {
        co_await m_service.deleteAccount();
    } catch (...) {
        error = std::current_exception();
    }
    if (!alive)
        co_return;
    setAccountMessage(error ? QStringLiteral("Couldn't delete the account: ") + failureOf(error).description
                            : QStringLiteral("Your account was deleted."));
    refresh();
}

void SettingsModel::setLaunchAtLogin(bool on) {
    if (const std::optional<QString> failure = m_launchItem.setEnabled(on))
        Log::write(QStringLiteral("launch at login: ") + *failure);
    setLaunchAtLoginFlag(m_launchItem.isEnabled());
}

void SettingsModel::setAutoUpdate(bool on) {
    if (m_updater) {
        m_updater->setAutomaticallyChecksForUpdates(true);
        m_updater->setAutomaticallyDownloadsUpdates(on);
    }
    setAutoUpdateFlag(m_updater && m_updater->automaticallyDownloadsUpdates());
}

void SettingsModel::setUpdater(std::shared_ptr<Updater> updater) {
    m_updater = std::move(updater);
    setAutoUpdateFlag(m_updater && m_updater->automaticallyDownloadsUpdates());
}

// --- setters: a signal only for a real change ---------------------------------------------

namespace {
template <typename T, typename Emit> void assign(T &field, const T &value, Emit emitChange) {
    if (field == value)
        return;
    field = value;
    emitChange();
}
} // namespace

void SettingsModel::setMicrophone(bool value) {
    assign(m_microphone, value, [this] { emit microphoneChanged(); });
}
void SettingsModel::setAccessibility(bool value) {
    assign(m_accessibility, value, [this] { emit accessibilityChanged(); });
}
void SettingsModel::setInputMonitoring(bool value) {
    assign(m_inputMonitoring, value, [this] { emit inputMonitoringChanged(); });
}
void SettingsModel::setGlobeKey(Permissions::GlobeKeyAction value) {
    assign(m_globeKey, value, [this] { emit globeKeyChanged(); });
}
void SettingsModel::setSignedIn(bool value) {
    assign(m_signedIn, value, [this] { emit signedInChanged(); });
}
void SettingsModel::setAccount(const std::optional<TavloService::Account> &value) {
    assign(m_account, value, [this] { emit accountChanged(); });
}
void SettingsModel::setSigningIn(const std::optional<QString> &value) {
    assign(m_signingIn, value, [this] { emit signingInChanged(); });
}
void SettingsModel::setAccountMessage(const QString &value) {
    assign(m_accountMessage, value, [this] { emit accountMessageChanged(); });
}
void SettingsModel::setLaunchAtLoginFlag(bool value) {
    assign(m_launchAtLogin, value, [this] { emit launchAtLoginChanged(); });
}
void SettingsModel::setAutoUpdateFlag(bool value) {
    assign(m_autoUpdate, value, [this] { emit autoUpdateChanged(); });
}
