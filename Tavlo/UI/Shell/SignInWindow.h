#pragma once

#include "Tavlo/Models/SignInPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The small window that stays while the browser is out: Cancel, or closing it, gives up. It
// shows without taking the focus (the browser opens at the same moment and keeps it) and belongs
// to the application's open window, if there is one. It is a dialog of that window, and the
// window manager places it as it places dialogs, over the window and fully on the screen: only
// the window manager knows the frames (a dialog of fixed size gets a thinner one than its
// window) and where it has put them.
class SignInWindow final : public QWidget {
public:
    explicit SignInWindow(std::function<void()> onCancel);

    // The window a waiting window belongs to: the active window, else the first visible ordinary
    // window; null when none is open (the waiting window then stands alone).
    static QWidget *presentationAnchor();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_onCancel;
};

// Shows the sign-in sheet's waiting windows as SignInWindows.
class SignInWindowPresenter final : public SignInPresenter {
public:
    std::unique_ptr<Waiting> showWaiting(std::function<void()> cancel) override;
    // The window shown last, while it is still shown; else null.
    QWidget *latestWindow() const { return m_latest && m_latest->isVisible() ? m_latest.data() : nullptr; }

private:
    QPointer<QWidget> m_latest;
};
