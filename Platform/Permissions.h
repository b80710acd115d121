#pragma once

#include "Base/EnumTable.h"
#include "Platform/AccessibilityStatus.h"
#include "Platform/Desktop.h"

#include <QCoroTask>
#include <QString>

#include <array>
#include <utility>

// The three privacy permissions the system needs (microphone, Accessibility, Input Monitoring),
// the settings panes where the user grants them, and the system's setting of what the fn
// (Globe) key does, which competes with our fn-key monitor when it is anything but doNothing.
// Stateless: every call asks the desktop afresh. Main thread only; nothing throws.
namespace Permissions {

// What pressing the fn (Globe) key does, as the desktop's fn-key setting says (0 to 3).
enum class GlobeKeyAction { doNothing, changeInputSource, emoji, dictation, unknown };

// Whether this process is trusted for Accessibility; never prompts.
bool accessibility(Desktop &desktop);
// Whether listen-event access (Input Monitoring) is granted; never prompts.
bool inputMonitoring(Desktop &desktop);
MicrophoneAuthorization microphone(Desktop &desktop);

// Asks for Accessibility trust with the system's prompt when not yet trusted.
void requestAccessibility(Desktop &desktop);
// How accessibility stands: why it is off, where the desktop can tell; else on or off as
// accessibility() says.
AccessibilityState accessibilityState(Desktop &desktop);
// Switches accessibility on and answers how it stands afterwards, within about a second.
QCoro::Task<AccessibilityState> switchOnAccessibility(Desktop &desktop);
// The applications that can't be seen on the accessibility bus until they restart.
QList<std::int32_t> unseenApplications(Desktop &desktop);
// Their names, as the workspace knows them (those it doesn't are left out), sorted.
QStringList unseenApplicationNames(Desktop &desktop);
// Asks for Input Monitoring (the system's prompt).
void requestInputMonitoring(Desktop &desktop);
// Asks for audio capture and resumes, on the main thread and exactly once, with the answer
// (true: granted). A request the system drops without answering resumes with false.
QCoro::Task<bool> requestMicrophone(Desktop &desktop);

// Opens the desktop settings where the user grants `pane`; false when this desktop has no such
// settings.
bool openSettings(Desktop &desktop, SettingsPane pane);
// Opens the keyboard settings, where the fn key's action is chosen.
bool openKeyboardSettings(Desktop &desktop);

// The desktop's fn-key setting; unknown when it can't be read or holds anything but 0 to 3.
GlobeKeyAction globeKeyAction(Desktop &desktop);
// What the dictation key's row says of that setting: whether another program's shortcut uses
// the key, or that it can't be told.
QString fnKeyDetail(GlobeKeyAction action);

} // namespace Permissions

template <> struct EnumTable<Permissions::GlobeKeyAction> {
    static constexpr std::array cases{
        std::pair{Permissions::GlobeKeyAction::doNothing, u"doNothing"},
        std::pair{Permissions::GlobeKeyAction::changeInputSource, u"changeInputSource"},
        std::pair{Permissions::GlobeKeyAction::emoji, u"emoji"},
        std::pair{Permissions::GlobeKeyAction::dictation, u"dictation"},
        std::pair{Permissions::GlobeKeyAction::unknown, u"unknown"},
    };
};
