#pragma once

#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"

#include <QHash>
#include <QString>

#include <optional>

// The running applications of an X session, from the window manager's EWMH properties: the
// frontmost one is the client of the active window, its id is the class of its WM_CLASS and
// its name comes from the desktop entry of that class. Settings and links go to the programs
// the desktop has for them, started without a shell.
class X11ActiveWindow;

class X11Workspace : public Workspace {
public:
    explicit X11Workspace(X11Connection &connection);
    // The frontmost and the running applications then come from what `followed` knows, without
    // asking the server, whenever it knows them. It outlives this.
    void setFollowed(const X11ActiveWindow *followed) { m_followed = followed; }

    std::optional<RunningApplication> frontmostApplication() const override;
    QList<RunningApplication> runningApplications() const override;
    bool openURL(const QUrl &url) override;
    bool openSettings(SettingsPane pane) override;
    // Sends _NET_CLOSE_WINDOW for each managed window of the process: the window manager asks
    // the client to close it, which the client may refuse.
    void requestQuit(std::int32_t pid) override;
    // A _NET_ACTIVE_WINDOW request as a pager sends it (window managers that keep windows from
    // stealing the focus grant those), stamped with the server's time, then a raise.
    void activateFirmly(std::uint64_t windowId) override;

    // GetInputFocus, then the focus window's ancestors up to the root, each a round trip to the
    // server (one or two for a focused top-level, a few through the window manager's frame).
    std::optional<std::uint64_t> focusedWindowAmong(const QList<std::uint64_t> &windows) const override;

    // The title of the active window; nothing when no window is active or it has none.
    std::optional<QString> activeWindowTitle() const;

    // The settings programs tried for a pane, in order, each with its fixed arguments; none for
    // a pane this desktop has no settings for.
    static QList<QStringList> settingsCommands(SettingsPane pane);

private:
    std::optional<RunningApplication> applicationOf(xcb_window_t window) const;
    // The application of a managed window; `windows` are all the managed windows of its process.
    RunningApplication applicationOf(xcb_window_t window, std::int32_t pid, const QList<xcb_window_t> &windows) const;
    // The managed windows of each client process.
    QHash<std::int32_t, QList<xcb_window_t>> windowsByPid() const;
    QString nameOf(const QString &wmClass) const;

    X11Connection &m_connection;
    const X11ActiveWindow *m_followed = nullptr;
    // Desktop-entry names by class, read once per class (a null string: no entry).
    mutable QHash<QString, QString> m_names;
};
