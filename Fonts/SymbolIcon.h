#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

#include <span>

class QPainter;

// The one registry of the symbols the indicators draw. The design names its symbols ("xmark",
// "gearshape", ...); each name maps to a glyph of the Material Icons font, drawn at a pixel size
// and centred in its slot. A name without a glyph, or a font that failed to load, draws a small dot
// and is reported once. A few names the font has no fitting glyph for are drawn from shapes. Main thread only (it needs
// the GUI application's font database).
namespace SymbolIcon {

struct Glyph {
    const char *name;
    char32_t codepoint;
};

// Every symbol name the design uses and its glyph.
std::span<const Glyph> table();
// The names drawn from shapes rather than a glyph of their own.
std::span<const char *const> drawn();
// Whether `name` is a symbol of either kind: a caller showing a name read from a file draws its
// own default for one that isn't.
bool contains(const QString &name);
// The glyph drawn for `name`, 0 when there is none (also for the drawn names).
char32_t codepoint(const QString &name);

// Where the icon font is loaded from (the Debian package's file).
QString defaultFontPath();
// Test hook: loads the font from `path` instead on next use, forgetting the loaded font, the cache
// and which names were reported.
void setFontPath(const QString &path);
// True when the icon font could be loaded.
bool fontLoaded();

// Draws the symbol at a pixel size of the slot's smaller side, centred in `slot`.
void paint(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour);
// Draws the symbol at `pixelSize`, centred in `slot`.
void paint(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour, qreal pixelSize);
// The symbol as a square image of `pixelSize` logical pixels (cached per name, size, colour, ratio).
QPixmap pixmap(const QString &name, int pixelSize, const QColor &colour, qreal devicePixelRatio = 1.0);

} // namespace SymbolIcon
