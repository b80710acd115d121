#include "EngineKit/Keychain.h"

#include "Base/Clock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QMap>
#include <QMutex>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <QCoroDBusPendingCall>

#include <coroutine>
#include <memory>

namespace {

// QtKeychain keeps an item under its own schema, with the key in "user" and the service name in
// "server". We store no key (the service alone names the item), so "user" is empty.
const QString schemaName = QStringLiteral("org.qt.keychain");

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Starts a keychain job and resumes when it finishes. The connection is made before the job
// starts, so a job that fails at once is not missed. Jobs delete themselves after finishing.
class JobAwaiter {
public:
    explicit JobAwaiter(QKeychain::Job *job) : m_state(std::make_shared<State>()) {
        QObject::connect(job, &QKeychain::Job::finished, job, [state = m_state](QKeychain::Job *finished) {
            state->outcome.error = finished->error();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished))
                state->outcome.data = read->binaryData();
            state->done = true;
            if (auto waiter = std::exchange(state->waiter, {}))
                waiter.resume();
        });
        job->start();
    }

    bool await_ready() const noexcept { return m_state->done; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_state->waiter = handle; }
    JobOutcome await_resume() const { return m_state->outcome; }

private:
    struct State {
        bool done = false;
        JobOutcome outcome;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> m_state;
};

template <typename Job> Job *makeJob(const QString &service) {
    auto *job = new Job(service);
    job->setKey(QString());
    job->setInsecureFallback(false); // never a plain-text file in place of the keyring
    job->setAutoDelete(true);
    return job;
}

class SecretServiceKeychain final : public KeychainSecret {
public:
    QCoro::Task<std::optional<QString>> read(QString service) override {
        const JobOutcome outcome = co_await JobAwaiter(makeJob<QKeychain::ReadPasswordJob>(service));
        if (outcome.error != QKeychain::NoError || outcome.data.isEmpty())
            co_return std::nullopt;
        // a damaged item still yields what can be read of it
        const QString text = QString::fromUtf8(outcome.data).trimmed();
        if (text.isEmpty())
            co_return std::nullopt;
        co_return text;
    }

    QCoro::Task<bool> exists(QString service) override {
        // SearchItems lists locked items too and never prompts, unlike reading the secret.
        static const bool registered = [] {
            qDBusRegisterMetaType<QMap<QString, QString>>();
            return true;
        }();
        (void)registered;

        QDBusConnection bus = connection();
        if (!bus.isConnected())
            co_return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
            QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
        const QMap<QString, QString> attributes{
            {QStringLiteral("xdg:schema"), schemaName},
            {QStringLiteral("server"), service},
            {QStringLiteral("user"), QString()},
        };
        call << QVariant::fromValue(attributes);
        // Sent and awaited: a keyring that is slow to start, or never answers, must not hold
        // the event loop. The bus ends the call after its own timeout; callers bound it sooner.
        const QDBusMessage reply = co_await bus.asyncCall(call, Clock::toMilliseconds(searchTimeout));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return false;
        for (const QVariant &list : reply.arguments()) {
            if (!qdbus_cast<QList<QDBusObjectPath>>(list).isEmpty())
                co_return true;
        }
        co_return false;
    }

    QCoro::Task<bool> remove(QString service) override {
        // The Secret Service reports success for deleting nothing, so ask first; the delete runs
        // either way, in case the search itself failed.
        const bool existed = co_await exists(service);
        const JobOutcome outcome = co_await JobAwaiter(makeJob<QKeychain::DeletePasswordJob>(service));
        co_return existed &&outcome.error == QKeychain::NoError;
    }

    QCoro::Task<bool> save(QString text, QString service) override {
        // Replace, never add a second item; whether there was one to delete doesn't matter.
        co_await JobAwaiter(makeJob<QKeychain::DeletePasswordJob>(service));
        auto *write = makeJob<QKeychain::WritePasswordJob>(service);
        write->setTextData(text); // stored as the text's UTF-8 bytes
        const JobOutcome outcome = co_await JobAwaiter(write);
        co_return outcome.error == QKeychain::NoError;
    }

private:
    static constexpr Clock::Duration searchTimeout = Clock::milliseconds(25000);

    // A connection of our own rather than the process-wide session bus object, which would stay
    // disconnected for good if the first attempt failed (no bus yet, or a test's private bus).
    QDBusConnection connection() {
        QMutexLocker lock(&m_mutex);
        const QString name = QStringLiteral("tavlo-keychain");
        QDBusConnection bus(name);
        if (bus.isConnected())
            return bus;
        QDBusConnection::disconnectFromBus(name);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    QMutex m_mutex;
};

} // namespace

KeychainSecret &KeychainSecret::system() {
    static SecretServiceKeychain keychain;
    return keychain;
}
