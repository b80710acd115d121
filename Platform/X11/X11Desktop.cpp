#include "Platform/X11/X11Desktop.h"

#include "Platform/X11/X11Accessibility.h"
#include "Platform/X11/X11AccessibilityStatus.h"
#include "Platform/X11/X11ActiveWindow.h"
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/X11HotKeys.h"
#include "Platform/X11/X11Input.h"
#include "Platform/X11/X11Overlays.h"
#include "Platform/X11/X11Pasteboard.h"
#include "Platform/X11/X11Screens.h"
#include "Platform/X11/X11SystemState.h"
#include "Platform/X11/X11TextEditing.h"
#include "Platform/X11/X11Workspace.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

bool noDisplay(QString *error) {
    if (!qEnvironmentVariable("DISPLAY").isEmpty())
        return false;
    if (error)
        *error = QStringLiteral("no X display");
    return true;
}

} // namespace

std::unique_ptr<X11Desktop> X11Desktop::create(Clock &clock, QString *error) {
    if (noDisplay(error))
        return nullptr;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        if (error)
            *error = QStringLiteral("the X11 desktop needs a Qt GUI application");
        return nullptr;
    }
    QString reason;
    std::unique_ptr<X11Connection> connection = X11Connection::open(QString(), &reason);
    if (!connection) {
        if (error)
            *error = reason;
        return nullptr;
    }
    const X11Connection::Extensions &extensions = connection->extensions();
    if (!extensions.xinput) {
        if (error)
            *error = QStringLiteral("the X server has XInput %1.%2; 2.1 or later is needed")
                         .arg(extensions.xinputMajor)
                         .arg(extensions.xinputMinor);
        return nullptr;
    }
    if (!extensions.xtest) {
        if (error)
            *error = QStringLiteral("the X server has no XTEST extension");
        return nullptr;
    }
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection), clock));
}

std::optional<QString> X11Desktop::connectionProblem() {
    QString error;
    if (noDisplay(&error))
        return error;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const int code = xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    if (code == 0)
        return std::nullopt;
    return QStringLiteral("cannot connect to X display \"%1\" (xcb error %2)")
        .arg(qEnvironmentVariable("DISPLAY"))
        .arg(code);
}

X11Desktop::X11Desktop(std::unique_ptr<X11Connection> connection, Clock &clock)
    : m_connection(std::move(connection)), m_activeWindow(std::make_unique<X11ActiveWindow>(*m_connection)),
      m_input(std::make_unique<X11Input>(*m_connection, clock)),
      m_hotKeys(std::make_unique<X11HotKeys>(*m_connection, *m_input)),
      m_pasteboard(std::make_unique<X11Pasteboard>(*m_connection, clock)),
      m_primary(std::make_unique<X11Pasteboard>(*m_connection, clock, X11Pasteboard::Selection::primary)),
      m_accessibility(std::make_unique<X11Accessibility>(*m_connection, clock)),
      m_workspace(std::make_unique<X11Workspace>(*m_connection)),
      m_system(std::make_unique<X11SystemState>(*m_connection, *m_input, clock)),
      m_screens(std::make_unique<X11Screens>(*m_connection)), m_overlays(std::make_unique<X11Overlays>(*m_connection)),
      m_textEditing(std::make_unique<X11TextEditing>(*m_accessibility)) {
    // The questions of the paste and the transform about the active window, answered from what
    // is followed.
    m_input->setFollowed(m_activeWindow.get());
    m_workspace->setFollowed(m_activeWindow.get());
    m_pasteboard->setFollowed(m_activeWindow.get());
    m_primary->setFollowed(m_activeWindow.get());
    m_accessibilityStatus = std::make_unique<X11AccessibilityStatus>(clock, [this] {
        QSet<std::int32_t> pids;
        for (const RunningApplication &app : m_workspace->runningApplications()) {
            if (app.isRegular)
                pids.insert(app.pid);
        }
        return pids;
    });
}

// Parts go before the connection they stand on, the hot keys before the input they watch.
X11Desktop::~X11Desktop() {
    m_accessibilityStatus.reset();
    m_textEditing.reset();
    m_overlays.reset();
    m_screens.reset();
    m_system.reset();
    m_workspace.reset();
    m_accessibility.reset();
    m_primary.reset();
    m_pasteboard.reset();
    m_hotKeys.reset();
    m_input.reset();
    m_activeWindow.reset();
}

InputEvents &X11Desktop::inputEvents() { return *m_input; }
HotKeys &X11Desktop::hotKeys() { return *m_hotKeys; }
Pasteboard &X11Desktop::pasteboard() { return *m_pasteboard; }
Pasteboard *X11Desktop::primarySelection() { return m_primary.get(); }
Accessibility &X11Desktop::accessibility() { return *m_accessibility; }
Workspace &X11Desktop::workspace() { return *m_workspace; }
SystemState &X11Desktop::system() { return *m_system; }
Screens &X11Desktop::screens() { return *m_screens; }
Overlays &X11Desktop::overlays() { return *m_overlays; }
AccessibilityStatus *X11Desktop::accessibilityStatus() { return m_accessibilityStatus.get(); }
TextEditing *X11Desktop::textEditing() { return m_textEditing.get(); }
