#pragma once

#include "Tavlo/UI/Controls/Dialogs.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

// The dialogs as Qt shows them: a message box or an open panel, modal to the window given, opened
// with open() so the caller returns at once. A request is answered exactly once: by its buttons,
// by closing it, or (Cancel) when its window closes or goes.
//
// The open panel is Qt's own rather than the desktop's, so it lives and ends with its window
// like any other of its children.
class WidgetDialogs final : public QObject, public Dialogs {
    Q_OBJECT

public:
    explicit WidgetDialogs(QWidget *window, QObject *parent = nullptr);

    // What a title bar takes beside the title's text: the window's icon and its three buttons.
    static constexpr int titleBarAllowance = 120;
    // The width a window needs for the window manager to show `title` whole: the title in a bold
    // face (the title bar's own, which is no font of ours) and the frame's icon and buttons.
    static int widthForTitle(const QString &title);

    // The window the next requests belong to (the main window, say).
    void setWindow(QWidget *window) { m_window = window; }
    QWidget *window() const { return m_window; }

    void confirm(Confirmation confirmation, std::function<void(bool)> answer) override;
    void chooseFiles(FileRequest request, std::function<void(QStringList)> answer) override;
    void chooseApps(AppRequest request, std::function<void(QStringList)> answer) override;

private:
    QPointer<QWidget> m_window;
};
