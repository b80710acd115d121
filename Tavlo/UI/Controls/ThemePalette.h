#pragma once

#include <QPalette>

namespace Theme {

// `base` with the themed colours of the given appearance, whatever the current one is.
QPalette palette(const QPalette &base, bool dark);
// A whole application palette of ours in the given appearance, stock widgets' roles included
// (menus, message boxes, tool tips): what the application takes when the desktop is dark.
QPalette applicationPalette(bool dark);

} // namespace Theme
