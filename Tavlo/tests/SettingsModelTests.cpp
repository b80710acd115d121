#include "Tavlo/Models/SettingsModel.h"

#include "EngineKit/MemoryKeychain.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/System/CallbackForwarder.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/ManualClock.h"
#include "Testing/Network/FakeBackend.h"
#include "Testing/TaskRunner.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Account = TavloService::Account;
using Backend = Testing::FakeBackend;
using GlobeKeyAction = Permissions::GlobeKeyAction;

const Account ada{QStringLiteral("ada@example.com"), QStringLiteral("Ada Lovelace"), QStringLiteral("google")};

// The user's browser: loads the page and, where the backend redirects to our scheme, answers
// with the link it was sent to (it would hand that to the desktop).
std::optional<QUrl> followInBrowser(const QUrl &page) {
    QNetworkAccessManager browser;
    QNetworkRequest request(page);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(browser.get(request));
    if (!Testing::waitUntil([&] { return reply->isFinished(); }))
        return std::nullopt;
    const QByteArray location = reply->rawHeader("Location");
    if (location.isEmpty())
        return std::nullopt;
    return QUrl::fromEncoded(location, QUrl::StrictMode);
}

QString logText() {
    QFile file(Log::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class SettingsModelTest : public Testing::TempHomeTest {
protected:
    void SetUp() override { Log::resetForTesting(); }
    void TearDown() override {
        model.reset();
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Log::resetForTesting();
    }

    SettingsModel &make(std::optional<QUrl> base) {
        service = std::make_unique<TavloService>(std::move(base), keychain, clock);
        model = std::make_unique<SettingsModel>(*service, desktop, presenter, clock);
        model->activate = [this] { ++activations; };
        return *model;
    }
    SettingsModel &make() { return make(backend.url()); }

    // A session the keychain holds and the backend knows, as after an earlier sign-in.
    void signedInAs(const QString &token = QStringLiteral("session-old")) {
        keychain.setItem(TavloService::sessionService, token.toUtf8());
        backend.addSession(token, {ada.email, ada.name, ada.provider});
    }

    // Starts a browser sign-in and returns the link the browser comes back with.
    QUrl startBrowserSignIn(Testing::Started<void> &signIn, const QString &provider = SettingsModel::google) {
        signIn = Testing::start(model->signIn(provider));
        EXPECT_EQ(desktop.openedURLs().size(), 1);
        if (desktop.openedURLs().isEmpty())
            return {};
        const std::optional<QUrl> callback = followInBrowser(desktop.openedURLs().constLast());
        EXPECT_TRUE(callback.has_value());
        return callback.value_or(QUrl());
    }

    bool finish(Testing::Started<void> &task) {
        return Testing::waitUntil([&] { return task.done(); });
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    MemoryKeychain keychain;
    RecordingSignInPresenter presenter;
    Backend backend;
    std::unique_ptr<TavloService> service;
    std::unique_ptr<SettingsModel> model;
    int activations = 0;
};

// --- permissions and the fn key --------------------------------------------------------------

struct PermissionCase {
    const char *name;
    MicrophoneAuthorization microphone;
    bool trusted;
    bool listen;
    std::optional<int> fnUsage;
    bool signedIn;
    bool expectMicrophone;
    GlobeKeyAction expectGlobe;
    bool expectReady;
};
void PrintTo(const PermissionCase &c, std::ostream *os) { *os << c.name; }

class SettingsModelPermissionsTest : public SettingsModelTest, public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(SettingsModelPermissionsTest, RefreshReadsTheDesktop) {
    const PermissionCase &c = GetParam();
    desktop.setMicrophoneAuthorization(c.microphone);
    desktop.setAccessibilityTrusted(c.trusted);
    desktop.setListenEventAccess(c.listen);
    desktop.setFnKeyUsage(c.fnUsage);
    if (c.signedIn)
        signedInAs();
    SettingsModel &m = make();

    m.refresh();
    EXPECT_EQ(m.microphone(), c.expectMicrophone);
    EXPECT_EQ(m.accessibility(), c.trusted);
    EXPECT_EQ(m.inputMonitoring(), c.listen);
    EXPECT_EQ(m.globeKey(), c.expectGlobe);
    EXPECT_EQ(m.signedIn(), c.signedIn);
    EXPECT_EQ(m.ready(), c.expectReady);
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SettingsModelPermissionsTest,
    ::testing::Values(PermissionCase{"AllGrantedSignedIn", MicrophoneAuthorization::authorized, true, true, 0, true,
                                     true, GlobeKeyAction::doNothing, true},
                      PermissionCase{"AllGrantedSignedOut", MicrophoneAuthorization::authorized, true, true, 2, false,
                                     true, GlobeKeyAction::emoji, false},
                      PermissionCase{"MicrophoneNotAskedYet", MicrophoneAuthorization::notDetermined, true, true, 1,
                                     true, false, GlobeKeyAction::changeInputSource, false},
                      PermissionCase{"MicrophoneDenied", MicrophoneAuthorization::denied, true, true, 3, true, false,
                                     GlobeKeyAction::dictation, false},
                      PermissionCase{"MicrophoneRestricted", MicrophoneAuthorization::restricted, true, true,
                                     std::nullopt, true, false, GlobeKeyAction::unknown, false},
                      PermissionCase{"NotTrusted", MicrophoneAuthorization::authorized, false, true, 7, true, true,
                                     GlobeKeyAction::unknown, false},
                      PermissionCase{"NoInputMonitoring", MicrophoneAuthorization::authorized, true, false, 0, true,
                                     true, GlobeKeyAction::doNothing, false}),
    [](const auto &info) { return std::string(info.param.name); });

// The accessibility bus tells of its changes: the model follows them with nobody asking, and
// says what a Turn On found even when the state stayed as it was.
TEST_F(SettingsModelTest, TheModelFollowsTheAccessibilityBusAndSaysWhatTurnOnFound) {
    desktop.setAccessibilityState(AccessibilityState::off);
    SettingsModel &m = make();
    m.refresh();
    QSignalSpy state(&m, &SettingsModel::accessibilityStateChanged);
    desktop.setAccessibilityState(AccessibilityState::noBus);
    EXPECT_EQ(m.accessibilityState(), AccessibilityState::noBus);
    EXPECT_EQ(state.count(), 1);
    EXPECT_EQ(m.accessibilityAdvice(), AccessibilityAdvice::reason(AccessibilityState::noBus));

    desktop.setSwitchOnOutcome(std::nullopt); // no bus: the switch can't be turned
    Testing::runTask(m.requestAccessibility());
    EXPECT_EQ(m.accessibilityState(), AccessibilityState::noBus);
    EXPECT_EQ(state.count(), 2) << "the answer is news, though the state is the same";
    EXPECT_EQ(m.accessibilityAdvice(), AccessibilityAdvice::reason(AccessibilityState::noBus, true));

    desktop.setAccessibilityState(AccessibilityState::on);
    EXPECT_TRUE(m.accessibility());
    EXPECT_EQ(m.accessibilityAdvice(), QString());
}

TEST_F(SettingsModelTest, ObserversHearOnlyOfValuesThatChanged) {
    signedInAs();
    desktop.setFnKeyUsage(0);
    SettingsModel &m = make();
    EXPECT_TRUE(m.signedIn()); // known from the start
    EXPECT_FALSE(m.microphone());
    EXPECT_EQ(m.globeKey(), GlobeKeyAction::unknown);

    QSignalSpy microphone(&m, &SettingsModel::microphoneChanged);
    QSignalSpy accessibility(&m, &SettingsModel::accessibilityChanged);
    QSignalSpy inputMonitoring(&m, &SettingsModel::inputMonitoringChanged);
    QSignalSpy globeKey(&m, &SettingsModel::globeKeyChanged);
    QSignalSpy signedIn(&m, &SettingsModel::signedInChanged);
    QSignalSpy account(&m, &SettingsModel::accountChanged);
    QSignalSpy ready(&m, &SettingsModel::readyChanged);
    int refreshes = 0;
    m.onRefresh = [&] { ++refreshes; };

    m.refresh();
    EXPECT_EQ(microphone.count(), 1);
    EXPECT_EQ(accessibility.count(), 1);
    EXPECT_EQ(inputMonitoring.count(), 1);
    EXPECT_EQ(globeKey.count(), 1);
    EXPECT_EQ(signedIn.count(), 0);
    EXPECT_EQ(account.count(), 0);
    EXPECT_EQ(ready.count(), 1);
    EXPECT_TRUE(m.ready());

    m.refresh(); // nothing moved
    EXPECT_EQ(microphone.count() + accessibility.count() + inputMonitoring.count() + globeKey.count(), 4);
    EXPECT_EQ(ready.count(), 1);

    desktop.setAccessibilityTrusted(false); // revoked in the system's settings, which tell the model
    EXPECT_EQ(accessibility.count(), 2);
    EXPECT_EQ(microphone.count(), 1);
    EXPECT_EQ(ready.count(), 2);
    EXPECT_FALSE(m.ready());
    EXPECT_EQ(refreshes, 3);
}

TEST_F(SettingsModelTest, ASessionThatDisappearsSignsTheModelOut) {
    signedInAs();
    SettingsModel &m = make();
    Testing::runTask(m.loadAccount());
    ASSERT_EQ(m.account(), ada);

    QSignalSpy signedIn(&m, &SettingsModel::signedInChanged);
    QSignalSpy account(&m, &SettingsModel::accountChanged);
    ASSERT_TRUE(Testing::runTask(keychain.remove(TavloService::sessionService)));
    m.refresh();
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(m.account(), std::nullopt);
    EXPECT_EQ(signedIn.count(), 1);
    EXPECT_EQ(account.count(), 1);
}

// The keyring is asked, never waited for: the pages' refresh every second returns at once while a
// search is out, a keyring that never answers leaves the model as it was (one search out, not one
// a second), and the answer that comes at last shows.
TEST_F(SettingsModelTest, AKeyringThatNeverAnswersLeavesTheModelAsItWas) {
    signedInAs();
    SettingsModel &m = make();
    Testing::runTask(m.loadAccount());
    ASSERT_EQ(m.account(), ada);

    keychain.holdSearches = true;
    ASSERT_TRUE(Testing::runTask(keychain.remove(TavloService::sessionService)));
    for (int second = 0; second < 5; ++second) {
        m.refresh();
        clock.advanceSeconds(1);
    }
    EXPECT_TRUE(m.signedIn());
    EXPECT_EQ(m.account(), ada);
    EXPECT_EQ(keychain.heldSearches(), 1);

    // loading the account waits for the keyring only up to its deadline
    auto loading = Testing::start(m.loadAccount());
    clock.advance(TavloService::keyringAnswerLimit);
    EXPECT_TRUE(finish(loading));

    QSignalSpy signedIn(&m, &SettingsModel::signedInChanged);
    keychain.holdSearches = false;
    keychain.releaseSearches();
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(m.account(), std::nullopt);
    EXPECT_EQ(signedIn.count(), 1);
}

// --- the account -----------------------------------------------------------------------------

TEST_F(SettingsModelTest, LoadingTheAccountWhileSignedOutDoesNothingAtAll) {
    SettingsModel &m = make();
    int refreshes = 0;
    m.onRefresh = [&] { ++refreshes; };
    Testing::runTask(m.loadAccount());
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SettingsModelTest, LoadingTheAccountShowsWhoIsSignedIn) {
    signedInAs();
    SettingsModel &m = make();
    int refreshes = 0;
    m.onRefresh = [&] { ++refreshes; };
    Testing::runTask(m.loadAccount());
    EXPECT_EQ(m.account(), ada);
    EXPECT_EQ(m.accountMessage(), QString());
    EXPECT_EQ(refreshes, 1);
}

TEST_F(SettingsModelTest, AccountLoadingFailuresBecomeTheMessage) {
    struct Case {
        const char *name;
        std::function<void(Backend &)> script;
        QString message;
        bool signedIn;
    };
    const Case cases[] = {
        {"session revoked by the server", [](Backend &b) { b.revokeSession(QStringLiteral("session-old")); }, QString(),
         false},
        {"server busy",
         [](Backend &b) {
             b.queue(QStringLiteral("GET"), QStringLiteral("v1/me"),
                     Backend::Reply::error(500, QStringLiteral("busy"), QStringLiteral("Server is busy")));
         },
         QStringLiteral("Server is busy"), true},
        {"unreadable reply",
         [](Backend &b) {
             b.queue(QStringLiteral("GET"), QStringLiteral("v1/me"),
                     Backend::Reply::raw(502, "<html>bad gateway</html>"));
         },
         QStringLiteral("the server answered 502"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        signedInAs();
        SettingsModel &m = make();
        c.script(backend);
        Testing::runTask(m.loadAccount());
        EXPECT_EQ(m.accountMessage(), c.message);
        EXPECT_EQ(m.signedIn(), c.signedIn);
        EXPECT_EQ(m.account(), std::nullopt);
        backend.clearScripts();
    }
}

// --- sign-in -----------------------------------------------------------------------------------

// The whole road: the page opens in the browser, the backend sends the browser to our scheme,
// the desktop starts a second Tavlo with the link, which hands it over the user's socket to the
// running one, whose sign-in completes with the state checked.
TEST_F(SettingsModelTest, BrowserSignInFromEndToEnd) {
    SettingsModel &m = make();
    m.refresh();
    ASSERT_FALSE(m.ready());

    QTemporaryDir runtime;
    const QString socket = runtime.filePath(QStringLiteral("tavlo.socket"));
    CallbackForwarder running(socket, clock);
    ASSERT_EQ(running.start({QStringLiteral("tavlo")}), CallbackForwarder::Start::listening);
    running.onCallback = [&](const QUrl &url) { m.sheet().deliver(url); };

    QSignalSpy signingIn(&m, &SettingsModel::signingInChanged);
    Testing::Started<void> signIn;
    const QUrl callback = startBrowserSignIn(signIn);
    EXPECT_EQ(m.signingIn(), SettingsModel::google);
    EXPECT_EQ(callback.scheme(), QStringLiteral("tavlo"));
    EXPECT_FALSE(signIn.done());

    CallbackForwarder second(socket, clock);
    EXPECT_EQ(second.start({QStringLiteral("/usr/bin/tavlo"), callback.toString(QUrl::FullyEncoded)}),
              CallbackForwarder::Start::forwarded);

    ASSERT_TRUE(finish(signIn));
    EXPECT_EQ(m.account(), ada);
    EXPECT_TRUE(m.signedIn());
    EXPECT_TRUE(m.ready());
    EXPECT_EQ(m.signingIn(), std::nullopt);
    EXPECT_EQ(signingIn.count(), 2);
    EXPECT_EQ(m.accountMessage(), QString());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(backend.count(QStringLiteral("auth/token")), 1);
    EXPECT_TRUE(keychain.item(TavloService::sessionService).has_value());
    EXPECT_TRUE(logText().contains(QStringLiteral(" signed in with google\n"))) << logText().toStdString();
    EXPECT_FALSE(m.sheet().isRunning());
}

TEST_F(SettingsModelTest, ASecondSignInWhileOneRunsChangesNothing) {
    SettingsModel &m = make();
    QSignalSpy signingIn(&m, &SettingsModel::signingInChanged);
    Testing::Started<void> first = Testing::start(m.signIn(SettingsModel::google));
    Testing::Started<void> second = Testing::start(m.signIn(SettingsModel::apple));
    EXPECT_TRUE(second.done());
    EXPECT_EQ(m.signingIn(), SettingsModel::google);
    EXPECT_EQ(desktop.openedURLs().size(), 1);
    EXPECT_EQ(signingIn.count(), 1);

    clock.advance(SignInSheet::timeout);
    ASSERT_TRUE(finish(first));
    EXPECT_EQ(m.signingIn(), std::nullopt);
}

struct CallbackFailure {
    const char *name;
    std::optional<QString> backendError; // what the start page sends back instead of a code
    std::optional<QUrl> callback;        // a link of its own instead of the browser's
    QString message;
};
void PrintTo(const CallbackFailure &c, std::ostream *os) { *os << c.name; }

class SettingsModelCallbackTest : public SettingsModelTest, public ::testing::WithParamInterface<CallbackFailure> {};

TEST_P(SettingsModelCallbackTest, EndsWithTheRightMessage) {
    const CallbackFailure &c = GetParam();
    SettingsModel &m = make();
    backend.signInError = c.backendError;
    Testing::Started<void> signIn;
    const QUrl fromBrowser = startBrowserSignIn(signIn);
    EXPECT_TRUE(m.sheet().deliver(c.callback.value_or(fromBrowser)));

    ASSERT_TRUE(finish(signIn));
    EXPECT_EQ(m.accountMessage(), c.message);
    EXPECT_EQ(m.signingIn(), std::nullopt);
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(m.account(), std::nullopt);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(backend.count(QStringLiteral("auth/token")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Callbacks, SettingsModelCallbackTest,
    ::testing::Values(
        CallbackFailure{"CancelledAtTheProvider", QStringLiteral("access_denied_cancelled"), std::nullopt, QString()},
        CallbackFailure{"AccountDisabled", QStringLiteral("account_disabled"), std::nullopt,
                        QStringLiteral("Couldn't sign in: this account can't be used")},
        CallbackFailure{"ServerError", QStringLiteral("server_error"), std::nullopt,
                        QStringLiteral("Couldn't sign in: sign-in didn't work (server_error)")},
        CallbackFailure{"ForeignState", std::nullopt, QUrl(QStringLiteral("tavlo://auth?state=forged&code=code-1")),
                        QStringLiteral("Couldn't sign in: sign-in came back for another request; try again")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsModelTest, ACallbackWithoutACodeSaysTheSignInDidntFinish) {
    SettingsModel &m = make();
    Testing::Started<void> signIn;
    const QUrl fromBrowser = startBrowserSignIn(signIn);
    QUrl bare(QStringLiteral("tavlo://auth"));
    bare.setQuery(QStringLiteral("state=") + QUrlQuery(fromBrowser).queryItemValue(QStringLiteral("state")));
    EXPECT_TRUE(m.sheet().deliver(bare));
    ASSERT_TRUE(finish(signIn));
    EXPECT_EQ(m.accountMessage(), QStringLiteral("Couldn't sign in: sign-in didn't finish"));
}

struct GivingUp {
    const char *name;
    std::function<void(RecordingSignInPresenter &, ManualClock &)> act;
};
void PrintTo(const GivingUp &c, std::ostream *os) { *os << c.name; }

class SettingsModelGivingUpTest : public SettingsModelTest, public ::testing::WithParamInterface<GivingUp> {};

// An external browser never says it was closed: Cancel and the time-out stand in for it.
TEST_P(SettingsModelGivingUpTest, EndsAsCancelledWithoutAMessage) {
    SettingsModel &m = make();
    Testing::Started<void> signIn = Testing::start(m.signIn(SettingsModel::google));
    ASSERT_TRUE(m.sheet().isRunning());

    GetParam().act(presenter, clock);
    ASSERT_TRUE(finish(signIn));
    EXPECT_EQ(m.accountMessage(), QString());
    EXPECT_EQ(m.signingIn(), std::nullopt);
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(activations, 0);
    EXPECT_FALSE(m.sheet().isRunning());
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsModelGivingUpTest,
                         ::testing::Values(GivingUp{"Cancel",
                                                    [](RecordingSignInPresenter &presenter, ManualClock &) {
                                                        ASSERT_NE(presenter.latest(), nullptr);
                                                        presenter.latest()->cancel();
                                                    }},
                                           GivingUp{"TimeOut",
                                                    [](RecordingSignInPresenter &, ManualClock &clock) {
                                                        clock.advance(SignInSheet::timeout);
                                                    }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SettingsModelTest, SignInFailuresBeforeTheBrowserBecomeTheMessage) {
    struct Case {
        const char *name;
        std::optional<QUrl> base;
        bool browserOpens;
        QString message;
    };
    const Case cases[] = {
        {"no backend in this build", std::nullopt, true,
         QStringLiteral("Couldn't sign in: Tavlo's server isn't set up in this build")},
        {"no browser", backend.url(), false, QStringLiteral("Couldn't sign in: the sign-in window didn't open")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.opensURLs = c.browserOpens;
        SettingsModel &m = make(c.base);
        Testing::Started<void> signIn = Testing::start(m.signIn(SettingsModel::apple));
        ASSERT_TRUE(finish(signIn));
        EXPECT_EQ(m.accountMessage(), c.message);
        EXPECT_EQ(m.signingIn(), std::nullopt);
        EXPECT_FALSE(m.sheet().isRunning());
        EXPECT_EQ(activations, 0);
    }
}

TEST_F(SettingsModelTest, TheLocalTestAccountSignsInWithoutTheBrowser) {
    SettingsModel &m = make();
    ASSERT_TRUE(m.isLocalServer());
    Testing::Started<void> signIn = Testing::start(m.signIn(SettingsModel::dev));
    ASSERT_TRUE(finish(signIn));
    EXPECT_TRUE(m.signedIn());
    ASSERT_TRUE(m.account().has_value());
    EXPECT_EQ(m.account()->provider, QStringLiteral("dev"));
    EXPECT_TRUE(desktop.openedURLs().isEmpty());
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(logText().contains(QStringLiteral(" signed in with dev\n")));
}

TEST_F(SettingsModelTest, OnlyLocalhostAndTheIPv4LoopbackCountAsALocalServer) {
    const std::pair<std::optional<QUrl>, bool> cases[] = {
        {QUrl(QStringLiteral("http://127.0.0.1:8787/")), true},
        {QUrl(QStringLiteral("http://localhost:8787/api/")), true},
        {QUrl(QStringLiteral("http://127.0.0.2:8787/")), false},
        {QUrl(QStringLiteral("http://[::1]:8787/")), false},
        {QUrl(QStringLiteral("https://api.tavlo.app/")), false},
        {std::nullopt, false},
    };
    for (const auto &[base, local] : cases) {
        SCOPED_TRACE(base ? base->toString().toStdString() : "none");
        EXPECT_EQ(make(base).isLocalServer(), local);
    }
}

TEST_F(SettingsModelTest, AModelThatGoesAwayDuringASignInLeavesNothingBehind) {
    SettingsModel &m = make();
    Testing::Started<void> signIn = Testing::start(m.signIn(SettingsModel::google));
    ASSERT_TRUE(m.sheet().isRunning());
    model.reset();
    EXPECT_TRUE(signIn.done());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SettingsModelTest, TheMicrophoneIsAskedForWhileUndecidedElseItsSettingsOpen) {
    SettingsModel &m = make();
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    Testing::Started<void> decided = Testing::start(m.requestMicrophone());
    EXPECT_TRUE(decided.done());
    EXPECT_EQ(desktop.openedSettings(), (QList<SettingsPane>{SettingsPane::microphone}));
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 0);

    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    Testing::Started<void> asked = Testing::start(m.requestMicrophone());
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 1);
    EXPECT_FALSE(m.microphone());
    desktop.answerMicrophoneRequests(true);
    EXPECT_TRUE(Testing::waitUntil([&] { return asked.done(); }));
    EXPECT_TRUE(m.microphone());
    EXPECT_EQ(desktop.openedSettings().size(), 1);
}

TEST_F(SettingsModelTest, AMicrophoneAnswerAfterTheModelIsGoneIsIgnored) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    Testing::Started<void> asked = Testing::start(make().requestMicrophone());
    model.reset();
    desktop.answerMicrophoneRequests(true);
    EXPECT_TRUE(Testing::waitUntil([&] { return asked.done(); }));
}

// --- sign-out and deletion ---------------------------------------------------------------------

TEST_F(SettingsModelTest, SigningOutForgetsTheAccount) {
    signedInAs();
    SettingsModel &m = make();
    Testing::runTask(m.loadAccount());
    Testing::runTask(m.signOut());
    EXPECT_FALSE(m.signedIn());
    EXPECT_EQ(m.account(), std::nullopt);
    EXPECT_EQ(m.accountMessage(), QString());
    EXPECT_FALSE(keychain.item(TavloService::sessionService).has_value());
}

TEST_F(SettingsModelTest, DeletingTheAccountSaysHowItWent) {
    {
        SCOPED_TRACE("refused");
        signedInAs();
        SettingsModel &m = make();
        backend.queue(QStringLiteral("DELETE"), QStringLiteral("v1/account"),
                      Backend::Reply::error(403, QStringLiteral("forbidden"), QStringLiteral("Not while a plan runs")));
        Testing::runTask(m.deleteAccount());
        EXPECT_EQ(m.accountMessage(), QStringLiteral("Couldn't delete the account: Not while a plan runs"));
        EXPECT_TRUE(m.signedIn());
    }
    {
        SCOPED_TRACE("deleted");
        SettingsModel &m = make();
        Testing::runTask(m.deleteAccount());
        EXPECT_EQ(m.accountMessage(), QStringLiteral("Your account was deleted."));
        EXPECT_FALSE(m.signedIn());
        EXPECT_EQ(m.account(), std::nullopt);
    }
}

// --- launch at login and updates ---------------------------------------------------------------

TEST_F(SettingsModelTest, LaunchAtLoginFollowsTheAutostartEntry) {
    SettingsModel &m = make();
    EXPECT_FALSE(m.launchAtLogin());
    QSignalSpy changed(&m, &SettingsModel::launchAtLoginChanged);

    m.setLaunchAtLogin(true);
    EXPECT_TRUE(m.launchAtLogin());
    EXPECT_TRUE(QFileInfo::exists(LaunchAtLogin::defaultEntryPath()));
    m.setLaunchAtLogin(true);
    EXPECT_EQ(changed.count(), 1);

    // a new model reads it back
    EXPECT_TRUE(make().launchAtLogin());

    model->setLaunchAtLogin(false);
    EXPECT_FALSE(model->launchAtLogin());
    EXPECT_FALSE(QFileInfo::exists(LaunchAtLogin::defaultEntryPath()));
}

TEST_F(SettingsModelTest, ALoginItemTheSystemRefusesIsLoggedAndStaysOff) {
    QFile blocker(home.configHome() + QStringLiteral("/autostart")); // a file where the folder belongs
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsModel &m = make();
    QSignalSpy changed(&m, &SettingsModel::launchAtLoginChanged);
    m.setLaunchAtLogin(true);
    EXPECT_FALSE(m.launchAtLogin());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral(" launch at login: "))) << logText().toStdString();
}

class TestUpdater final : public Updater {
public:
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { checks = on; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
    bool checks = false;
    bool downloads = true;
};

TEST_F(SettingsModelTest, AutomaticUpdatesNeedAnUpdaterAndOnlySwitchDownloads) {
    SettingsModel &m = make();
    QSignalSpy changed(&m, &SettingsModel::autoUpdateChanged);
    m.setAutoUpdate(true); // this build has no update feed, so no updater
    EXPECT_FALSE(m.autoUpdate());
    EXPECT_EQ(changed.count(), 0);

    auto updater = std::make_shared<TestUpdater>();
    m.setUpdater(updater);
    EXPECT_TRUE(m.autoUpdate());
    m.setAutoUpdate(false);
    EXPECT_FALSE(m.autoUpdate());
    EXPECT_TRUE(updater->checks);
    EXPECT_FALSE(updater->downloads);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
