#pragma once

class QAbstractScrollArea;
class QScrollBar;
class QStyle;

// Scroll bars in the pages' own look, light and dark: a thin rounded handle in `soft` over the
// page, no arrow buttons and no groove, and nothing at all while there is nothing to scroll (the
// bar keeps its place, so the page never shifts when it starts to scroll). The stock bars of the
// desktop's style would stand out among the painted controls.
namespace ThemeScrollBars {

// The bar's thickness, its place included: the desktop style's own, so a page lays out as it did
// with the stock bars; the handle drawn in it is thinner.
inline constexpr int extent = 14;

// Gives `area`'s two bars the look; their policies stay as they are.
void apply(QAbstractScrollArea *area);
void apply(QScrollBar *bar);

// The style doing it, one for the application (made on first use, gone with the application).
QStyle *style();

} // namespace ThemeScrollBars
