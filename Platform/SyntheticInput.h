#pragma once

#include "Platform/Desktop.h"

#include <cstdint>

// Posts the chords with which applications copy, paste and undo. The desktop marks every event
// it posts for us with `tag` as its user data, so our own key monitor can tell these events from
// the user's typing.
namespace SyntheticInput {

// The own-event marker: the four-character code 'TVLO'.
inline constexpr std::int64_t tag = 0x54564C4F;

// Posts the chord for `action` to the frontmost application. False when nothing was posted (the
// desktop has no such chord for that application): callers treat it like a chord the
// application ignored.
bool command(InputEvents &input, EditAction action);

} // namespace SyntheticInput
