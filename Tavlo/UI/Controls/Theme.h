#pragma once

#include "Base/EnumTable.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPalette>
#include <QRectF>

class QPainter;

// The shared look of the main window, its pages, the welcome window and the transform editor: one
// palette of colours that follows the light or dark appearance, the fonts, and the two surfaces
// the pages are built on. Colours are resolved each time they are asked for, so whatever paints
// with them follows a change of appearance on its next paint.
namespace Theme {

enum class Role {
    background, // the main window, every page, the welcome window, the transform editor
    sidebar,    // the main window's sidebar
    card,       // card fill and other raised surfaces
    panel,      // panel and key cap fill, inset surfaces
    border,     // 1-pixel outlines
    ink,        // primary foreground: ink button and badge fill, quiet button label, hovered card outline
    inkText,    // text on an ink fill
    soft,       // secondary text: details, subtitles, notes, placeholders
    added,      // the transform editor
    removed,    // the shortcut recorder's message, the transform editor
    accent,     // selected choices, history rows, the recorder, the practice sheet
    highlight,  // the Style page
    toggle,     // tint of switches
};

// The colour for the current appearance.
QColor color(Role role);
// The colour in the given appearance, whatever the current one is.
QColor color(Role role, bool dark);

// The appearance is dark when the application palette's window colour has an HSL lightness below
// one half; anything else reads light.
bool isDark();

// Status colours the design takes from the desktop; ours, per appearance.
QColor green();
QColor orange();

// Text in the desktop's sans face (sizes are pixels at 1×: the design's points).
QFont font(int px, QFont::Weight weight = QFont::Normal);
// The desktop's serif face, regular, as page titles use it.
QFont serif(int px);

// Constants several pages share.
namespace Metric {
inline constexpr int pageInset = 32;
inline constexpr int pageMaxWidth = 900; // the page column, its insets included
inline constexpr int pageTitleSize = 30;
inline constexpr qreal cardRadius = 14;
inline constexpr qreal panelRadius = 12;
inline constexpr qreal capRadius = 5;
inline constexpr qreal badgeRadius = 4;
} // namespace Metric

// `from` moved towards `to` by `t` (0 to 1), each channel and the alpha alike.
QColor mix(const QColor &from, const QColor &to, double t);

// A rounded rectangle; a radius beyond half the shorter side makes a capsule.
QPainterPath roundedRect(const QRectF &rect, qreal radius);

// The card surface over `rect`: `card` fill, and a 1-pixel outline inside its edge, `ink` at 0.35
// over the card when hovered, else `border`.
void paintCard(QPainter &painter, const QRectF &rect, bool hovered);
// Its two halves, for a card whose content is drawn between them: the fill goes behind the
// content, the outline over it.
void paintCardFill(QPainter &painter, const QRectF &rect);
void paintCardOutline(QPainter &painter, const QRectF &rect, bool hovered);
// The outline's colour.
QColor cardOutline(bool hovered);
// The panel surface over `rect`: `panel` fill, no outline.
void paintPanel(QPainter &painter, const QRectF &rect);
// A rounded rectangle filled with `color`; whole-pixel shapes in opaque colours take a fast path.
void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color);
// A 1-pixel outline of a rounded rectangle, the ring just inside `rect`'s edge (a stroke on the
// half pixels), so it covers whole pixels.
void strokeInside(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color);

// `base` with the themed colours stock widgets draw text, fields and selections in. Themed roots
// give it to their widgets, and again whenever the appearance changes.
QPalette palette(const QPalette &base);

} // namespace Theme

template <> struct EnumTable<Theme::Role> {
    static constexpr std::array cases{
        std::pair{Theme::Role::background, u"background"},
        std::pair{Theme::Role::sidebar, u"sidebar"},
        std::pair{Theme::Role::card, u"card"},
        std::pair{Theme::Role::panel, u"panel"},
        std::pair{Theme::Role::border, u"border"},
        std::pair{Theme::Role::ink, u"ink"},
        std::pair{Theme::Role::inkText, u"inkText"},
        std::pair{Theme::Role::soft, u"soft"},
        std::pair{Theme::Role::added, u"added"},
        std::pair{Theme::Role::removed, u"removed"},
        std::pair{Theme::Role::accent, u"accent"},
        std::pair{Theme::Role::highlight, u"highlight"},
        std::pair{Theme::Role::toggle, u"toggle"},
    };
};
