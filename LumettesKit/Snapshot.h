#pragma once

#include "LumettesKit/Geometry/OrbPresets.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// A frozen orb rendered to PNG bytes: the base square at `scale` pixels per point, transparent
// where nothing is drawn. Needs no widget, so it runs on any thread. Nothing when the image or
// the encoding fails.
namespace OrbSnapshot {
std::optional<QByteArray> png(OrbState state, OrbSize size, bool dark, double t, double scale);
// The image the PNG encodes (a null image on failure).
QImage image(OrbState state, OrbSize size, bool dark, double t, double scale);
} // namespace OrbSnapshot
