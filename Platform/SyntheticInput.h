#pragma once

#include "Platform/Desktop.h"

#include <cstdint>

// Posts the Command-key chords with which the system copies, pastes and undoes in other
// applications. Every event carries `tag` as its source's user data, so our own key monitor can
// tell these events from the user's typing.
namespace SyntheticInput {

// The own-event marker: the four-character code 'TVLO'.
inline constexpr std::int64_t tag = 0x54564C4F;

inline constexpr std::uint16_t copyKey = 8;  // C
inline constexpr std::uint16_t pasteKey = 9; // V
inline constexpr std::uint16_t undoKey = 6;  // Z

// Posts the key-down and then the key-up of `keyCode` with exactly the Command flag, whatever
// modifiers the user is holding. A key code outside 0...65535 posts nothing; an event the
// desktop can't make is skipped.
void command(InputEvents &input, int keyCode);

} // namespace SyntheticInput
