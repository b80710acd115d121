#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Tavlo/Models/SignInPresenter.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class Workspace;

// The browser sign-in: opens the backend's sign-in page in the user's default browser and waits
// for the backend to send the browser back to our "tavlo:" scheme. The desktop hands that URL to
// a new process of ours, which forwards it to this one (CallbackForwarder); the application
// passes it on with deliver(). The URL is not checked here: the service checks its state.
//
// An external browser never says that it was closed, so a small waiting window (shown through
// the presenter) offers Cancel, and a sign-in that hears nothing for `timeout` gives up; both end as cancelled. Main
// thread only.
class SignInSheet {
public:
    static constexpr Clock::Duration timeout = std::chrono::minutes(10);

    SignInSheet(Workspace &workspace, SignInPresenter &presenter, Clock &clock);
    // Sign-ins still waiting end as cancelled.
    ~SignInSheet();
    SignInSheet(const SignInSheet &) = delete;
    SignInSheet &operator=(const SignInSheet &) = delete;

    // Opens `url` in the browser and resumes, exactly once, with the callback URL. Throws
    // ServiceError::cancelled when the user cancels or the time runs out, and refused ("the
    // sign-in window didn't open") when nothing could open the page.
    QCoro::Task<QUrl> run(QUrl url);

    // A callback URL that reached the application. It completes the waiting sign-in whose
    // request carries the same "state", else the latest one (whose check then refuses it).
    // False when no sign-in waits; the URL is dropped then.
    bool deliver(const QUrl &callback);

    bool isRunning() const { return !m_pending.empty(); }

private:
    struct Session;
    class Wait;

    void finish(const std::shared_ptr<Session> &session, const QUrl *callback);
    // Ends `session` as cancelled while both it and the sheet are still there.
    std::function<void()> canceller(const std::shared_ptr<Session> &session);

    Workspace &m_workspace;
    SignInPresenter &m_presenter;
    Clock &m_clock;
    // The running sign-ins, oldest first; a new run() does not end an older one.
    std::vector<std::shared_ptr<Session>> m_pending;
    Lifetime m_lifetime;
};
