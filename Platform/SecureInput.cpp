#include "Platform/SecureInput.h"

bool SecureInput::isOn(Desktop &desktop) { return desktop.system().secureEventInputIsOn(); }

bool SecureInput::screenIsLocked(Desktop &desktop) { return desktop.system().screenIsLocked().value_or(false); }

std::optional<std::int32_t> SecureInput::ownerPID(Desktop &desktop) {
    const std::optional<std::int32_t> pid = desktop.system().secureInputOwnerPID();
    if (!pid || *pid <= 0)
        return std::nullopt;
    return pid;
}

std::optional<RunningApplication> SecureInput::owner(Desktop &desktop) {
    const auto pid = ownerPID(desktop);
    if (!pid)
        return std::nullopt;
    return desktop.workspace().runningApplication(*pid);
}
