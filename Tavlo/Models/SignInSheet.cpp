#include "Tavlo/Models/SignInSheet.h"

#include "EngineKit/TavloService.h"
#include "Platform/Desktop.h"

#include <QUrlQuery>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <optional>

struct SignInSheet::Session {
    QString state; // the request's, to match its callback
    bool done = false;
    std::optional<QUrl> callback; // set when done without an error
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    ScheduledTimer timer;
    std::unique_ptr<SignInPresenter::Waiting> waiting;
};

// Suspends run() until its session is finished.
class SignInSheet::Wait {
public:
    explicit Wait(std::shared_ptr<Session> session) : m_session(std::move(session)) {}
    bool await_ready() const noexcept { return m_session->done; }
    void await_suspend(std::coroutine_handle<> handle) { m_session->waiter = handle; }
    QUrl await_resume() const {
        if (m_session->error)
            std::rethrow_exception(m_session->error);
        return *m_session->callback;
    }

private:
    std::shared_ptr<Session> m_session;
};

SignInSheet::SignInSheet(Workspace &workspace, SignInPresenter &presenter, Clock &clock)
    : m_workspace(workspace), m_presenter(presenter), m_clock(clock) {}

SignInSheet::~SignInSheet() {
    m_lifetime.end();
    // Each waiter resumes once, with cancelled; none is left suspended for ever.
    while (!m_pending.empty()) {
        std::shared_ptr<Session> session = m_pending.front();
        finish(session, nullptr);
    }
}

QCoro::Task<QUrl> SignInSheet::run(QUrl url) {
    auto session = std::make_shared<Session>();
    session->state = QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (!m_workspace.openURL(url))
        throw TavloService::ServiceError::refused(QStringLiteral("the sign-in window didn't open"));

    m_pending.push_back(session);
    session->waiting = m_presenter.showWaiting(canceller(session));
    session->timer.start(m_clock, timeout, canceller(session));
    // No use of `this` after this point: the sheet may be gone when the wait ends.
    co_return co_await Wait(std::move(session));
}

bool SignInSheet::deliver(const QUrl &callback) {
    if (m_pending.empty())
        return false;
    const QString state = QUrlQuery(callback).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    std::shared_ptr<Session> target = m_pending.back();
    if (!state.isEmpty()) {
        const auto match = std::find_if(m_pending.begin(), m_pending.end(),
                                        [&](const std::shared_ptr<Session> &s) { return s->state == state; });
        if (match != m_pending.end())
            target = *match;
    }
    finish(target, &callback);
    return true;
}

void SignInSheet::finish(const std::shared_ptr<Session> &session, const QUrl *callback) {
    if (session->done)
        return;
    session->done = true;
    std::erase(m_pending, session);
    session->timer.cancel();
    if (callback)
        session->callback = *callback;
    else
        session->error = std::make_exception_ptr(TavloService::ServiceError::cancelled());
    // the presenter may be inside the window's own button handler right now: it lets go later
    session->waiting.reset();
    if (const std::coroutine_handle<> waiter = std::exchange(session->waiter, {}))
        waiter.resume();
}

std::function<void()> SignInSheet::canceller(const std::shared_ptr<Session> &session) {
    return [this, alive = m_lifetime.watch(), weak = std::weak_ptr<Session>(session)] {
        const std::shared_ptr<Session> running = weak.lock();
        if (alive && running)
            finish(running, nullptr);
    };
}
