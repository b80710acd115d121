#pragma once

// The application's own top-level windows as a whole.
namespace AppWindows {

// Raises the ordinary windows and activates the first; indicators and other windows that must
// not take the focus stay where they are.
void bringToFront();

} // namespace AppWindows
