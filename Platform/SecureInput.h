#pragma once

#include "Platform/Desktop.h"

#include <cstdint>
#include <optional>

// While an application holds secure keyboard entry (password fields turn it on, and some
// applications leave it on), the system hides keystrokes from every other application, our fn
// key and shortcuts included. These read-only queries let the application notice that and name
// the culprit. Stateless: every call asks the desktop afresh; what it can't tell gives false or
// nothing.
namespace SecureInput {

// Whether secure event input is on somewhere in the session.
bool isOn(Desktop &desktop);
// Whether the session says the screen is locked; false when it can't tell.
bool screenIsLocked(Desktop &desktop);
// The running application whose process holds secure input; nothing when the holder is unknown
// or is no application the workspace knows.
std::optional<RunningApplication> owner(Desktop &desktop);
// The process holding secure input, as the desktop reports it; only a positive id is taken (0
// and below name no process).
std::optional<std::int32_t> ownerPID(Desktop &desktop);

} // namespace SecureInput
