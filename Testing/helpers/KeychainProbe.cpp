// Runs one keychain or sign-in step against the desktop's real keyring and prints its outcome on
// one line. The real-keyring tests start it inside a private D-Bus session: each run is a fresh
// process, as the application is at each launch, and no D-Bus connection of the test process
// itself depends on a bus that the test later stops.
//
//   save SERVICE TEXT | read SERVICE | exists SERVICE | delete SERVICE
//   signin BASE_URL | status BASE_URL | signout BASE_URL
#include "EngineKit/Keychain.h"
#include "EngineKit/Network.h"
#include "EngineKit/TavloService.h"
#include "Testing/TaskRunner.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>
#include <memory>

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// The browser's part: open the start page and take its redirect to the app's callback.
QCoro::Task<QUrl> openInBrowser(QUrl url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(EngineKit::sharedNetworkAccessManager().get(request));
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
        return flag(keychain.exists(argument));
    if (command == u"delete" && args.size() == 2)
        return flag(Testing::runTask(keychain.remove(argument)));

    TavloService service(QUrl(argument), keychain, Clock::system());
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    const QString outcome = run(args);
    std::fputs(outcome.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    return outcome.startsWith(QLatin1String("usage:")) ? 2 : 0;
}
