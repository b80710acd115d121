#include "Tavlo/SignInSheet.h"

#include "EngineKit/TavloService.h"
#include "Platform/Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>

namespace {

// The small window that stays while the browser is out: Cancel, or closing it, gives up.
class WaitingWindow final : public QWidget {
public:
    explicit WaitingWindow(std::function<void()> onCancel) : m_onCancel(std::move(onCancel)) {
        setWindowTitle(QStringLiteral("Sign in to Tavlo"));
        setObjectName(QStringLiteral("signInWaiting"));
        // the browser opens at the same moment and keeps the focus
        setAttribute(Qt::WA_ShowWithoutActivating);

        auto *message = new QLabel(QStringLiteral("Finish signing in in your browser."), this);
        message->setTextFormat(Qt::PlainText);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { m_onCancel(); });

        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(message);
        layout->addLayout(buttons);
    }

protected:
    void closeEvent(QCloseEvent *event) override {
        event->accept();
        m_onCancel();
    }

private:
    std::function<void()> m_onCancel;
};

bool isOrdinaryWindow(const QWidget *widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
           !dynamic_cast<const WaitingWindow *>(widget);
}

} // namespace

struct SignInSheet::Session {
    QString state; // the request's, to match its callback
    bool done = false;
    std::optional<QUrl> callback; // set when done without an error
    std::exception_ptr error;
    std::coroutine_handle<> waiter;
    ScheduledTimer timer;
    QPointer<QWidget> window;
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

SignInSheet::SignInSheet(Workspace &workspace, Clock &clock)
    : m_workspace(workspace), m_clock(clock), m_alive(std::make_shared<SignInSheet *>(this)) {}

SignInSheet::~SignInSheet() {
    m_alive.reset();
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
    session->window = makeWindow(session);
    std::weak_ptr<SignInSheet *> alive = m_alive;
    std::weak_ptr<Session> weak = session;
    session->timer.start(m_clock, timeout, [alive, weak] {
        const auto sheet = alive.lock();
        const auto running = weak.lock();
        if (sheet && running)
            (*sheet)->finish(running, nullptr);
    });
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

QWidget *SignInSheet::window() const { return m_pending.empty() ? nullptr : m_pending.back()->window.data(); }

QWidget *SignInSheet::presentationAnchor() {
    QWidget *active = QApplication::activeWindow();
    if (active && isOrdinaryWindow(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(), isOrdinaryWindow);
    return visible == windows.end() ? nullptr : *visible;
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
    if (QWidget *window = session->window.data()) {
        window->hide();
        window->deleteLater(); // it may be inside its own button's handler right now
    }
    if (const std::coroutine_handle<> waiter = std::exchange(session->waiter, {}))
        waiter.resume();
}

QWidget *SignInSheet::makeWindow(const std::shared_ptr<Session> &session) {
    std::weak_ptr<SignInSheet *> alive = m_alive;
    std::weak_ptr<Session> weak = session;
    auto *window = new WaitingWindow([alive, weak] {
        const auto sheet = alive.lock();
        const auto running = weak.lock();
        if (sheet && running)
            (*sheet)->finish(running, nullptr);
    });
    if (QWidget *anchor = presentationAnchor()) {
        window->winId(); // creates the native window, so it can name its parent
        if (QWindow *parent = anchor->windowHandle())
            window->windowHandle()->setTransientParent(parent);
    }
    window->show();
    return window;
}
