#pragma once

#include "Tavlo/SignInPresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>

// The small window that stays while the browser is out: Cancel, or closing it, gives up. It
// shows without taking the focus (the browser opens at the same moment and keeps it) and belongs
// to the application's open window, if there is one.
class SignInWindow final : public QWidget {
public:
    explicit SignInWindow(std::function<void()> onCancel);

    // The window a waiting window belongs to: the active window, else the first visible ordinary
    // window; null when none is open (the waiting window then stands alone).
    static QWidget *presentationAnchor();
    // Sizes the window to its text and centres it over `anchor`, frame and all, moved inside the
    // screen's free area with room for as much frame as the anchor has. Without an anchor its own
    // rectangle goes to the primary screen's centre (its frame is not known before it is shown).
    void placeOver(const QWidget *anchor);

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
