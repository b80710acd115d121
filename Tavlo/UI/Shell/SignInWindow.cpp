#include "Tavlo/UI/Shell/SignInWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

bool isOrdinaryWindow(const QWidget *widget) {
    const Qt::WindowType type = widget->windowType();
    return widget->isVisible() && (type == Qt::Window || type == Qt::Dialog) &&
           !dynamic_cast<const SignInWindow *>(widget);
}

class ShownWindow final : public SignInPresenter::Waiting {
public:
    explicit ShownWindow(QWidget *window) : m_window(window) {}
    ~ShownWindow() override {
        if (QWidget *window = m_window.data()) {
            window->hide();
            window->deleteLater(); // it may be inside its own button's handler right now
        }
    }

private:
    QPointer<QWidget> m_window;
};

} // namespace

SignInWindow::SignInWindow(std::function<void()> onCancel)
    : QWidget(nullptr, Qt::Dialog), m_onCancel(std::move(onCancel)) {
    setWindowTitle(QStringLiteral("Sign in to Tavlo"));
    setObjectName(QStringLiteral("signInWaiting"));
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
    // Exactly as large as its text and button: a window manager that starts it smaller cuts it.
    setFixedSize(sizeHint());
}

void SignInWindow::closeEvent(QCloseEvent *event) {
    event->accept();
    m_onCancel();
}

QWidget *SignInWindow::presentationAnchor() {
    QWidget *active = QApplication::activeWindow();
    if (active && isOrdinaryWindow(active))
        return active;
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto visible = std::find_if(windows.begin(), windows.end(), isOrdinaryWindow);
    return visible == windows.end() ? nullptr : *visible;
}

std::unique_ptr<SignInPresenter::Waiting> SignInWindowPresenter::showWaiting(std::function<void()> cancel) {
    auto *window = new SignInWindow(std::move(cancel));
    QWidget *anchor = SignInWindow::presentationAnchor();
    if (anchor) {
        window->winId(); // creates the native window, so it can name its parent
        if (QWindow *parent = anchor->windowHandle())
            window->windowHandle()->setTransientParent(parent);
    }
    window->show();
    m_latest = window;
    return std::make_unique<ShownWindow>(window);
}
