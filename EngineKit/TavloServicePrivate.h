#pragma once

// Pieces shared by the TavloService*.cpp files; not for use outside the service.
#include "EngineKit/Network.h"
#include "EngineKit/TavloService.h"

#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <vector>

namespace TavloServiceDetail {

// One result that any number of coroutines may await (a QCoro::Task can be awaited only once).
// Waiters resume, in the order they came, when the result is set.
template <typename T> class SharedResult {
public:
    void resolve(T value) {
        m_value = std::move(value);
        finish();
    }
    void reject(std::exception_ptr error) {
        m_error = std::move(error);
        finish();
    }
    bool isDone() const { return m_done; }

    // The awaiter refers to this object: keep it alive (hold its owner) while awaiting.
    auto wait() {
        struct Awaiter {
            SharedResult &result;
            bool await_ready() const noexcept { return result.m_done; }
            void await_suspend(std::coroutine_handle<> handle) { result.m_waiters.push_back(handle); }
            T await_resume() const {
                if (result.m_error)
                    std::rethrow_exception(result.m_error);
                return *result.m_value;
            }
        };
        return Awaiter{*this};
    }

private:
    void finish() {
        m_done = true;
        const std::vector<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (std::coroutine_handle<> handle : waiters)
            handle.resume();
    }

    bool m_done = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<std::coroutine_handle<>> m_waiters;
};

struct Done {};

// Thrown into a coroutine that resumes after its service was destroyed.
TavloService::ServiceError serviceGone();

// The reply body as a JSON object, or a DecodingError.
QJsonObject replyObject(const QByteArray &body);
// A member that must be present and a string.
QString requiredString(const QJsonObject &object, const QString &key);
QJsonObject requiredObject(const QJsonObject &object, const QString &key);

// localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

// Whether a session token can go into the Authorization header as it is: not empty, and no
// control character (a line break would end the header and start others).
bool isSendableToken(const QString &token);

} // namespace TavloServiceDetail

// A request in flight that can be called off (the prefetched credential at sign-out).
struct TavloService::Cancellation {
    bool cancelled = false;
    QPointer<QNetworkReply> reply;

    void cancel() {
        cancelled = true;
        EngineKit::abortReply(reply);
    }
};

struct TavloService::PendingToken {
    std::shared_ptr<Cancellation> cancellation = std::make_shared<Cancellation>();
    TavloServiceDetail::SharedResult<DictationToken> result;
};

struct TavloService::PendingRead {
    TavloServiceDetail::SharedResult<TavloServiceDetail::Done> result;
};
