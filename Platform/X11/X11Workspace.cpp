#include "Platform/X11/X11Workspace.h"

#include "Base/DesktopEntry.h"
#include "Base/Diagnostics.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11Windows.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QLocale>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// _NET_ACTIVE_WINDOW's source indication of a pager: the user's own choice of window.
constexpr std::uint32_t sourcePager = 2;

// The name of the entry that stands for `wmClass`: its StartupWMClass is the class, or its
// desktop-file id is the class in lower case. Earlier folders hide later ones' entries of the
// same id, as the XDG menu rules have it.
QString findDesktopEntryName(const QString &wmClass) {
    const QString wantedId = wmClass.toLower() + u".desktop"_s;
    const QString locale = QLocale::system().name();
    QSet<QString> seen;
    QString byId;
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir base(folder);
        QDirIterator it(folder, {u"*.desktop"_s}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id of applications/a/b.desktop is "a-b.desktop".
            const QString id = base.relativeFilePath(path).replace(u'/', u'-');
            if (seen.contains(id))
                continue;
            seen.insert(id);
            const auto entry = DesktopEntry::read(path);
            if (!entry)
                continue;
            const QString name = entry->localized(u"Name"_s, locale);
            if (name.isEmpty())
                continue;
            if (entry->value(u"StartupWMClass"_s) == wmClass)
                return name;
            if (byId.isNull() && id == wantedId)
                byId = name;
        }
    }
    return byId;
}

std::optional<QString> bundleIdOf(const X11ActiveWindow::Facts &facts) {
    if (!facts.wmClassType)
        return std::nullopt;
    return X11Windows::wmClassFrom(*facts.wmClassType, facts.wmClassFormat, facts.wmClass);
}

} // namespace

X11Workspace::X11Workspace(X11Connection &connection) : m_connection(connection) {}

std::optional<RunningApplication> X11Workspace::applicationOf(xcb_window_t window) const {
    const std::optional<std::int32_t> pid = X11Windows::pidOf(m_connection, window);
    if (!pid)
        return std::nullopt;
    // The active window is nearly always an ordinary one, which settles it without reading
    // every client's process.
    if (X11Windows::isNormal(m_connection, window))
        return applicationOf(window, *pid, {window});
    return applicationOf(window, *pid, windowsByPid().value(*pid));
}

RunningApplication X11Workspace::applicationOf(xcb_window_t window, std::int32_t pid,
                                               const QList<xcb_window_t> &windows) const {
    RunningApplication app;
    app.pid = pid;
    app.bundleID = X11Windows::wmClass(m_connection, window);
    if (app.bundleID)
        app.localizedName = nameOf(*app.bundleID);
    // Regular when any of its managed windows is an ordinary one.
    app.isRegular = std::any_of(windows.begin(), windows.end(),
                                [&](xcb_window_t w) { return X11Windows::isNormal(m_connection, w); });
    return app;
}

QHash<std::int32_t, QList<xcb_window_t>> X11Workspace::windowsByPid() const {
    QHash<std::int32_t, QList<xcb_window_t>> windows;
    for (const xcb_window_t window : X11Windows::clientList(m_connection))
        if (const std::optional<std::int32_t> pid = X11Windows::pidOf(m_connection, window))
            windows[*pid].append(window);
    return windows;
}

QString X11Workspace::nameOf(const QString &wmClass) const {
    auto it = m_names.constFind(wmClass);
    if (it == m_names.constEnd())
        it = m_names.insert(wmClass, findDesktopEntryName(wmClass));
    return it->isNull() ? wmClass : *it;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    // As read below, from what is followed: an ordinary window settles it, else the other managed
    // windows of its process do.
    if (const std::optional<xcb_window_t> active = m_followed ? m_followed->activeWindow() : std::nullopt) {
        if (*active == XCB_WINDOW_NONE)
            return std::nullopt;
        if (const X11ActiveWindow::Facts *facts = m_followed->facts(*active)) {
            if (!facts->pid)
                return std::nullopt;
            std::optional<bool> regular;
            if (facts->isNormal)
                regular = true;
            else if (const auto clients = m_followed->clients())
                regular = std::any_of(clients->begin(), clients->end(), [&](const X11ActiveWindow::Client &c) {
                    return c.facts->pid == facts->pid && c.facts->isNormal;
                });
            if (regular) {
                RunningApplication app;
                app.pid = *facts->pid;
                app.bundleID = bundleIdOf(*facts);
                if (app.bundleID)
                    app.localizedName = nameOf(*app.bundleID);
                app.isRegular = *regular;
                return app;
            }
        }
    }
    const std::optional<xcb_window_t> window = X11Windows::activeWindow(m_connection);
    if (!window)
        return std::nullopt;
    return applicationOf(*window);
}

QList<RunningApplication> X11Workspace::runningApplications() const {
    // Each process once, in the order of its first window, named by that window.
    if (const auto clients = m_followed ? m_followed->clients() : std::nullopt) {
        QList<std::int32_t> order;
        QHash<std::int32_t, QList<const X11ActiveWindow::Facts *>> windows;
        for (const X11ActiveWindow::Client &client : *clients) {
            if (!client.facts->pid)
                continue;
            const std::int32_t pid = *client.facts->pid;
            if (!windows.contains(pid))
                order.append(pid);
            windows[pid].append(client.facts);
        }
        QList<RunningApplication> apps;
        apps.reserve(order.size());
        for (const std::int32_t pid : order) {
            const QList<const X11ActiveWindow::Facts *> &facts = windows[pid];
            RunningApplication app;
            app.pid = pid;
            app.bundleID = bundleIdOf(*facts.front());
            if (app.bundleID)
                app.localizedName = nameOf(*app.bundleID);
            app.isRegular =
                std::any_of(facts.begin(), facts.end(), [](const X11ActiveWindow::Facts *f) { return f->isNormal; });
            apps.append(app);
        }
        return apps;
    }
    // Until all is answered, read as the window manager has it now.
    QList<std::int32_t> order;
    QHash<std::int32_t, QList<xcb_window_t>> windows;
    for (const xcb_window_t window : X11Windows::clientList(m_connection)) {
        const std::optional<std::int32_t> pid = X11Windows::pidOf(m_connection, window);
        if (!pid)
            continue;
        if (!windows.contains(*pid))
            order.append(*pid);
        windows[*pid].append(window);
    }
    QList<RunningApplication> apps;
    apps.reserve(order.size());
    for (const std::int32_t pid : order)
        apps.append(applicationOf(windows[pid].front(), pid, windows[pid]));
    return apps;
}

std::optional<QString> X11Workspace::activeWindowTitle() const {
    const std::optional<xcb_window_t> window = X11Windows::activeWindow(m_connection);
    if (!window)
        return std::nullopt;
    return X11Windows::title(m_connection, *window);
}

void X11Workspace::requestQuit(std::int32_t pid) {
    if (pid <= 0 || m_connection.isBroken())
        return;
    for (const xcb_window_t window : windowsByPid().value(pid)) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_connection.atom(QByteArrayLiteral("_NET_CLOSE_WINDOW"));
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2; // a pager's request, as from the user's own task switcher
        xcb_send_event(m_connection.xcb(), 0, m_connection.root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&message));
    }
    m_connection.flush();
}

bool X11Workspace::openURL(const QUrl &url) { return QDesktopServices::openUrl(url); }

QList<QStringList> X11Workspace::settingsCommands(SettingsPane pane) {
    switch (pane) {
    case SettingsPane::microphone:
        return {
            {u"gnome-control-center"_s, u"sound"_s}, {u"systemsettings"_s, u"kcm_pulseaudio"_s}, {u"pavucontrol"_s}};
    case SettingsPane::keyboard:
        return {{u"gnome-control-center"_s, u"keyboard"_s},
                {u"systemsettings"_s, u"kcm_keyboard"_s},
                {u"xfce4-keyboard-settings"_s}};
    case SettingsPane::accessibility:
        return {{u"gnome-control-center"_s, u"universal-access"_s},
                {u"systemsettings"_s, u"kcm_access"_s},
                {u"xfce4-accessibility-settings"_s}};
    case SettingsPane::listenEvents:
        // X lets every client see the keyboard: there is nothing to grant.
        return {};
    }
    return {};
}

bool X11Workspace::openSettings(SettingsPane pane) {
    for (const QStringList &command : settingsCommands(pane)) {
        const QString program = QStandardPaths::findExecutable(command.front());
        if (program.isEmpty())
            continue;
        if (QProcess::startDetached(program, command.mid(1)))
            return true;
        Diagnostics::write(u"could not start %1 for the %2 settings"_s.arg(command.front(), toString(pane)));
    }
    Diagnostics::write(u"no settings program for the %1 settings on this desktop"_s.arg(toString(pane)));
    return false;
}

void X11Workspace::activateFirmly(std::uint64_t windowId) {
    if (m_connection.isBroken() || windowId == 0 || windowId > 0xFFFFFFFFu)
        return;
    const auto window = static_cast<xcb_window_t>(windowId);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_connection.atom(X11Connection::Atom::netActiveWindow);
    message.data.data32[0] = sourcePager;
    message.data.data32[1] = m_connection.serverTime().value_or(XCB_CURRENT_TIME);
    message.data.data32[2] = X11Windows::activeWindow(m_connection).value_or(XCB_WINDOW_NONE);
    xcb_send_event(m_connection.xcb(), 0, m_connection.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    // The window manager redirects this to itself and restacks the frame.
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection.xcb(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    m_connection.flush();
}

std::optional<std::uint64_t> X11Workspace::focusedWindowAmong(const QList<std::uint64_t> &windows) const {
    if (m_connection.isBroken())
        return std::nullopt;
    const X11Connection::Reply<xcb_get_input_focus_reply_t> focus =
        m_connection.reply(xcb_get_input_focus_reply, xcb_get_input_focus(m_connection.xcb()));
    if (!focus)
        return std::nullopt;
    // None and PointerRoot name no window; a window inside one of ours (Qt's own children) counts
    // as that one. The walk is bounded: a tree is never this deep.
    xcb_window_t window = focus->focus;
    for (int depth = 0; depth < 64 && window != XCB_WINDOW_NONE && window != XCB_INPUT_FOCUS_POINTER_ROOT &&
                        window != m_connection.root();
         ++depth) {
        if (windows.contains(std::uint64_t(window)))
            return std::uint64_t(window);
        const X11Connection::Reply<xcb_query_tree_reply_t> tree =
            m_connection.reply(xcb_query_tree_reply, xcb_query_tree(m_connection.xcb(), window));
        if (!tree)
            return std::uint64_t(0); // gone meanwhile: not ours any more
        window = tree->parent;
    }
    return std::uint64_t(0);
}
