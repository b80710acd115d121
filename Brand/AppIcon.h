#pragma once

#include <QByteArray>
#include <QImage>

#include <array>

// The application's icon for menus, launchers and the scheme handler: the mark in the light ink on
// a rounded tile of the dark ink. One geometry on a 256-unit grid gives both the scalable SVG and
// the PNG at each size, so the two never drift apart.
namespace AppIcon {

// The pixel sizes the icon theme gets as PNG.
inline constexpr std::array<int, 8> pngSizes{16, 22, 24, 32, 48, 64, 128, 256};

// The icon as a standalone SVG document (256 × 256 user units).
QByteArray svg();

// The icon painted at `pixels` × `pixels`. Below 48 pixels the stroke is held at a pixel and a
// half so the mark still reads in a menu.
QImage image(int pixels);

} // namespace AppIcon
