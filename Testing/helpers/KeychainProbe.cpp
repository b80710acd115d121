// Runs one keychain or sign-in step against the desktop's real keyring and prints its outcome on
// one line. The real-keyring tests start it inside a private D-Bus session: each run is a fresh
// process, as the application is at each launch, and no D-Bus connection of the test process
// itself depends on a bus that the test later stops.
//
//   save SERVICE TEXT | read SERVICE | exists SERVICE | delete SERVICE
//   signin BASE_URL | status BASE_URL | signout BASE_URL
//   check BASE_URL: whether a session is stored, as the application asks at start-up, with how
//     often a 50 ms timer fired meanwhile ("session=false known=false ticks=57")
//   silent-keyring: takes the keyring's bus name and every call to it, and never answers
#include "EngineKit/Keychain.h"
#include "EngineKit/Network.h"
#include "EngineKit/TavloService.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The browser's part: open the start page and take its redirect to the app's callback.
QCoro::Task<QUrl> openInBrowser(QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // deleted from the event loop: the coroutine ends inside the reply's own finished()
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        EngineKit::sharedNetworkAccessManager().get(request), [](QNetworkReply *done) { done->deleteLater(); });
    co_await reply.get();
    co_return reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
}

QString account(const TavloService::Account &account) {
    return QStringLiteral("account:") + account.provider + u':' + account.email.value_or(QString());
}

QString run(const QStringList &args) {
    KeychainSecret &keychain = KeychainSecret::system();
    const QString command = args.value(0);
    const QString argument = args.value(1);
    if (command == u"save" && args.size() == 3)
        return flag(Testing::runTask(keychain.save(args[2], argument)));
    if (command == u"read" && args.size() == 2) {
        const std::optional<QString> text = Testing::runTask(keychain.read(argument));
        return text ? QStringLiteral("value:") + *text : QStringLiteral("none");
    }
    if (command == u"exists" && args.size() == 2)
        return flag(Testing::runTask(keychain.exists(argument)));
    if (command == u"delete" && args.size() == 2)
        return flag(Testing::runTask(keychain.remove(argument)));

    TavloService service(QUrl(argument), keychain, Clock::system());
    if (command == u"check") {
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(50);
        const bool present = Testing::runTask(service.checkSession(), std::chrono::seconds(20));
        return QStringLiteral("session=%1 known=%2 ticks=%3")
            .arg(flag(present), flag(service.sessionKnown()))
            .arg(ticks);
    }
    try {
        if (command == u"signin") {
            const std::optional<TavloService::SignInRequest> request = service.signInRequest(QStringLiteral("google"));
            if (!request)
                return QStringLiteral("error:no sign-in request");
            const QUrl callback = Testing::runTask(openInBrowser(request->url));
            return account(Testing::runTask(service.completeSignIn(*request, callback)));
        }
        if (command == u"status")
            return account(Testing::runTask(service.status()));
        if (command == u"signout") {
            Testing::runTask(service.signOut());
            return QStringLiteral("signed out");
        }
    } catch (const TavloService::Error &error) {
        return QStringLiteral("error:") + error.description();
    }
    return QStringLiteral(
        "usage: save SERVICE TEXT | read | exists | delete SERVICE | signin | status | signout BASE_URL");
}

// A keyring that accepts calls and never answers them (a daemon stuck on something).
class SilentObject final : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override {
        message.setDelayedReply(true);
        m_unanswered.append(message);
        return true;
    }

private:
    QList<QDBusMessage> m_unanswered;
};

int silentKeyring(QCoreApplication &app) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    SilentObject object;
    if (!bus.registerVirtualObject(QStringLiteral("/"), &object, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets")))
        return 1;
    return app.exec(); // until SIGTERM
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    if (args == QStringList{QStringLiteral("silent-keyring")})
        return silentKeyring(app);
    const QString outcome = run(args);
    std::fputs(outcome.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return outcome.startsWith(QLatin1String("usage:")) ? 2 : 0;
}
