#pragma once

#include "Base/EnumTable.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// How the desktop's accessibility stands, in the terms the user can act on. On Linux the
// permission is the session's accessibility bus being there and switched on.
enum class AccessibilityState {
    on,      // the bus is there and switched on
    off,     // the bus is there and switched off; Tavlo hasn't tried to switch it on yet
    refused, // Tavlo switched it on and the session kept it off (no settings service kept it)
    noBus,   // there is no accessibility bus: its service is not installed or not running
};

template <> struct EnumTable<AccessibilityState> {
    static constexpr std::array cases{
        std::pair{AccessibilityState::on, u"on"},
        std::pair{AccessibilityState::off, u"off"},
        std::pair{AccessibilityState::refused, u"refused"},
        std::pair{AccessibilityState::noBus, u"noBus"},
    };
};

// The session's accessibility switch, followed without a restart. Main thread only.
class AccessibilityStatus {
public:
    virtual ~AccessibilityStatus() = default;

    // The state as last learnt; answers at once, asking nobody.
    virtual AccessibilityState state() const = 0;
    // Switches accessibility on for the session and answers how it stands afterwards: on, refused
    // when the session kept it off, noBus when there is no bus. Answers within a second.
    virtual QCoro::Task<AccessibilityState> switchOn() = 0;
    // The processes with windows that were running when accessibility was switched on while we
    // ran and are still absent from the bus (toolkits that read the switch only at their start).
    // Empties as they exit.
    virtual QList<std::int32_t> unseenApplications() const { return {}; }

    // Told once per process, when the first applications turned out unseen.
    std::function<void()> onUnseen = [] {};
    // Told whenever state() or unseenApplications() changed, so that nobody needs to ask again and
    // again (the welcome and the Settings page follow it instead).
    std::function<void()> onChange = [] {};
};

namespace AccessibilityAdvice {

// What is wrong and what to do, under the Accessibility row; empty when nothing needs saying
// (on, or off with Turn On still to try). `tried`: Turn On was pressed and found this state, which
// the text then says.
QString reason(AccessibilityState state, bool tried = false);
// Why a dictation was left on the clipboard instead of typed, for this state.
QString clipboardReason(AccessibilityState state);
// Under the Accessibility row while some applications can't be seen; `names` are theirs, where
// known.
QString unseenReason(const QStringList &names = {});
// Why a dictation into a window of such an application was left on the clipboard: its fields,
// password fields too, can't be told apart. `name` is the application's, where known.
QString unseenAppReason(const std::optional<QString> &name);
// Said once when accessibility was switched on while applications were open.
QString restartNotice();

} // namespace AccessibilityAdvice
