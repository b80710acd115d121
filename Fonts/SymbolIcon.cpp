#include "Fonts/SymbolIcon.h"

#include "Base/Diagnostics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Names as the design writes them; glyphs of the Material Icons font (their ligature names beside),
// resolved through the font's own ligature shaping.
constexpr std::array<SymbolIcon::Glyph, 98> glyphs{{
    // the indicators
    {"checkmark.circle.fill", 0xE86C},  // check_circle
    {"exclamationmark.circle", 0xE001}, // error_outline
    {"gearshape", 0xE8B8},              // settings
    {"wand.and.stars", 0xE663},         // auto_fix_high
    {"slider.horizontal.3", 0xE429},    // tune
    {"xmark", 0xE5CD},                  // close
    {"checkmark", 0xE5CA},              // check
    {"doc.on.doc", 0xE14D},             // content_copy
    {"doc.plaintext", 0xE873},          // description
    {"arrow.uturn.backward", 0xE166},   // undo
    {"lock.fill", 0xE897},              // lock
    // the pages
    {"house", 0xE88A},                                   // home
    {"book.closed", 0xE865},                             // book
    {"textformat", 0xE165},                              // text_format
    {"mic", 0xE02A},                                     // mic_none
    {"exclamationmark.triangle.fill", 0xE002},           // warning
    {"exclamationmark.triangle", 0xE002},                // warning
    {"calendar", 0xE935},                                // calendar_today
    {"text.word.spacing", 0xE256},                       // space_bar
    {"person.crop.circle", 0xE853},                      // account_circle
    {"lock.shield", 0xE32A},                             // security
    {"globe", 0xE894},                                   // language
    {"keyboard", 0xE312},                                // keyboard
    {"hammer", 0xE869},                                  // build
    {"ellipsis", 0xE5D3},                                // more_horiz
    {"exclamationmark.circle.fill", 0xE000},             // error
    {"chevron.down", 0xE5CF},                            // expand_more
    {"arrow.counterclockwise", 0xE042},                  // replay
    {"waveform", 0xE1B8},                                // graphic_eq
    {"text.cursor", 0xE262},                             // text_fields
    {"plus", 0xE145},                                    // add
    {"pencil", 0xE3C9},                                  // edit
    {"arrow.right", 0xE5C8},                             // arrow_forward
    {"xmark.circle.fill", 0xE5C9},                       // cancel
    {"envelope.fill", 0xE0BE},                           // email
    {"message.fill", 0xE0B7},                            // chat
    {"doc.text.fill", 0xE873},                           // description
    {"note.text", 0xF1FC},                               // sticky_note_2
    {"bubble.left.and.bubble.right.fill", 0xE0BF},       // forum
    {"chevron.left.forwardslash.chevron.right", 0xE86F}, // code
    {"play.fill", 0xE037},                               // play_arrow
    {"questionmark.circle", 0xE8FD},                     // help_outline
    {"info.circle", 0xE88F},                             // info_outline
    {"sparkles", 0xE65F},                                // auto_awesome
    {"checkmark.circle", 0xE92D},                        // check_circle_outline
    {"text.alignleft", 0xE236},                          // format_align_left
    {"trash", 0xE92E},                                   // delete_outline
    {"character.cursor.ibeam", 0xE262},                  // text_fields
    {"checklist", 0xE6B1},                               // checklist
    {"text.bubble", 0xE0B9},                             // comment
    {"quote.opening", 0xE244},                           // format_quote
    {"doc.text", 0xEF42},                                // article
    {"square.and.arrow.up", 0xF09B},                     // upload
    {"scissors", 0xE14E},                                // content_cut
    {"eye", 0xE8F4},                                     // visibility
    {"arrow.up.arrow.down", 0xE8D5},                     // swap_vert
    {"list.bullet", 0xE241},                             // format_list_bulleted
    {"person.wave.2", 0xE91F},                           // record_voice_over
    {"target", 0xE8E1},                                  // track_changes
    {"bolt", 0xEA0B},                                    // bolt
    {"record.circle", 0xE837},                           // radio_button_checked
    {"brain", 0xEA4A},                                   // psychology
    // the icon pack of transforms
    {"pencil.and.scribble", 0xE746},          // draw
    {"text.badge.checkmark", 0xE8CE},         // spellcheck
    {"quote.bubble", 0xE244},                 // format_quote
    {"highlighter", 0xE22B},                  // border_color
    {"envelope", 0xE0E1},                     // mail_outline
    {"bubble.left", 0xE0CB},                  // chat_bubble_outline
    {"bubble.left.and.bubble.right", 0xE0BF}, // forum
    {"message", 0xE0C9},                      // message
    {"paperplane", 0xE163},                   // send
    {"megaphone", 0xEF49},                    // campaign
    {"hand.wave", 0xE766},                    // waving_hand
    {"person.2", 0xE7FB},                     // people
    {"phone", 0xE0CD},                        // phone
    {"at", 0xE0E6},                           // alternate_email
    {"lightbulb", 0xE0F0},                    // lightbulb
    {"magnifyingglass", 0xE8B6},              // search
    {"questionmark.bubble", 0xE94C},          // contact_support
    {"list.bullet.clipboard", 0xE85D},        // assignment
    {"chart.bar", 0xE26B},                    // bar_chart
    {"graduationcap", 0xE80C},                // school
    {"briefcase", 0xE8F9},                    // work
    {"clock", 0xE8B5},                        // schedule
    {"folder", 0xE2C7},                       // folder
    {"tray", 0xE156},                         // inbox
    {"terminal", 0xEB8E},                     // terminal
    {"translate", 0xE8E2},                    // translate
    {"link", 0xE157},                         // link
    {"face.smiling", 0xE813},                 // sentiment_satisfied
    {"heart", 0xE87E},                        // favorite_border
    {"star", 0xE83A},                         // star_border
    {"flame", 0xEF55},                        // local_fire_department
    {"leaf", 0xEA35},                         // eco
    {"moon", 0xE51C},                         // dark_mode
    {"sun.max", 0xE518},                      // light_mode
    {"music.note", 0xE405},                   // music_note
    {"gift", 0xE8F6},                         // card_giftcard
}};

// Symbols the font has no fitting glyph for, drawn from shapes (and, for two, a glyph of it). The
// sign-in providers' marks are their initials: no vendor artwork.
constexpr std::array<const char *, 7> drawnNames{
    "circle", "circle.dashed", "app", "mic.badge.plus", "pencil.circle.fill", "apple.logo", "g.circle.fill",
};

// A pixmap cache far larger than the handful of symbols, sizes and colours in use; cleared whole
// when full so a caller that varies colours continuously can't grow it without bound.
constexpr qsizetype cacheLimit = 256;

struct CacheKey {
    QString name;
    int pixelSize;
    QRgb colour;
    qreal ratio;
    bool operator==(const CacheKey &) const = default;
};

size_t qHash(const CacheKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.name, key.pixelSize, key.colour, key.ratio);
}

struct Registry {
    QString fontPath = SymbolIcon::defaultFontPath();
    bool attempted = false;
    std::optional<QString> family;
    QSet<QString> reported;
    bool reportedFont = false;
    QHash<CacheKey, QPixmap> cache;

    const std::optional<QString> &loadedFamily() {
        if (!attempted) {
            attempted = true;
            const int id = QFontDatabase::addApplicationFont(fontPath);
            const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                family = families.first();
        }
        return family;
    }
};

Registry &registry() {
    static Registry r;
    return r;
}

// The font for `name`, or none after reporting (once) why the dot is drawn instead.
std::optional<QFont> fontFor(const QString &name, char32_t codepoint, qreal pixelSize) {
    Registry &r = registry();
    if (codepoint == 0) {
        if (!r.reported.contains(name)) {
            r.reported.insert(name);
            Diagnostics::write(QStringLiteral("Symbols: no symbol named \"%1\"; drawing a dot").arg(name));
        }
        return std::nullopt;
    }
    const auto &family = r.loadedFamily();
    if (!family) {
        if (!r.reportedFont) {
            r.reportedFont = true;
            Diagnostics::write(
                QStringLiteral("Symbols: the icon font %1 could not be loaded; drawing dots").arg(r.fontPath));
        }
        return std::nullopt;
    }
    QFont font(*family);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    // a glyph missing from the icon font must not be drawn from some other face
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    return font;
}

void drawDot(QPainter &painter, const QRectF &slot, const QColor &colour, qreal pixelSize) {
    const qreal d = std::max(2.0, pixelSize * 0.25);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(slot.center().x() - d / 2, slot.center().y() - d / 2, d, d));
    painter.restore();
}

// Draws the glyph's em box centred in the slot: icon fonts design their symbols centred in it.
void drawGlyph(QPainter &painter, const QFont &font, char32_t codepoint, const QRectF &slot, const QColor &colour) {
    const QString text = QString::fromUcs4(&codepoint, 1);
    const QFontMetricsF metrics(font);
    const qreal x = slot.center().x() - metrics.horizontalAdvance(text) / 2;
    const qreal baseline = slot.center().y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QPointF(x, baseline), text);
    painter.restore();
}

// The glyph's outline, placed as drawGlyph() places it.
QPainterPath glyphPath(const QFont &font, char32_t codepoint, QPointF centre) {
    const QString text = QString::fromUcs4(&codepoint, 1);
    const QFontMetricsF metrics(font);
    const qreal x = centre.x() - metrics.horizontalAdvance(text) / 2;
    const qreal baseline = centre.y() - (metrics.ascent() + metrics.descent()) / 2 + metrics.ascent();
    QPainterPath path;
    path.addText(QPointF(x, baseline), font, text);
    return path;
}

QPainterPath disc(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// A letter knocked out of a filled circle, centred on the letter's ink.
QPainterPath initialInCircle(QChar letter, QPointF centre, qreal radius) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(std::max(1, int(std::lround(radius * 1.25))));
    font.setWeight(QFont::Bold);
    QPainterPath text;
    text.addText(QPointF(0, 0), font, QString(letter));
    text.translate(centre - text.boundingRect().center());
    return disc(centre, radius).subtracted(text);
}

// Draws a drawn symbol on the design's 24-unit grid scaled to `pixelSize`; false for other names.
bool paintDrawn(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour, qreal pixelSize) {
    const auto found = std::find_if(drawnNames.begin(), drawnNames.end(),
                                    [&](const char *drawn) { return name == QLatin1String(drawn); });
    if (found == drawnNames.end())
        return false;
    const qreal unit = pixelSize / 24;
    const QPointF centre = slot.center();
    const QString which = QLatin1String(*found);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (which == u"circle" || which == u"circle.dashed" || which == u"app") {
        QPen pen(colour, 2 * unit, Qt::SolidLine, Qt::FlatCap);
        if (which == u"circle.dashed")
            pen.setDashPattern({1.6, 1.4}); // in pen widths: twelve dashes round the ring
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        if (which == u"app")
            painter.drawRoundedRect(QRectF(centre - QPointF(8.5, 8.5) * unit, QSizeF(17, 17) * unit), 4 * unit,
                                    4 * unit);
        else
            painter.drawEllipse(centre, 9 * unit, 9 * unit);
    } else {
        QPainterPath path;
        if (which == u"apple.logo" || which == u"g.circle.fill") {
            path = initialInCircle(which == u"apple.logo" ? u'A' : u'G', centre, 10 * unit);
        } else {
            const bool badge = which == u"mic.badge.plus";
            const char32_t codepoint = SymbolIcon::codepoint(badge ? QStringLiteral("mic") : QStringLiteral("pencil"));
            const auto font = fontFor(name, codepoint, badge ? pixelSize : pixelSize * 0.6);
            if (!font) {
                painter.restore();
                drawDot(painter, slot, colour, pixelSize);
                return true;
            }
            if (badge) {
                // the microphone moved aside for a "+" in the bottom trailing corner, with a clear
                // ring round the badge
                const QPointF plus = centre + QPointF(6, 6) * unit;
                path = glyphPath(*font, codepoint, centre - QPointF(2.5, 1.5) * unit).subtracted(disc(plus, 7 * unit));
                QPainterPath cross;
                cross.setFillRule(Qt::WindingFill); // the arms' overlap stays filled
                cross.addRect(QRectF(plus - QPointF(5, 1.25) * unit, QSizeF(10, 2.5) * unit));
                cross.addRect(QRectF(plus - QPointF(1.25, 5) * unit, QSizeF(2.5, 10) * unit));
                path = path.united(cross);
            } else {
                path = disc(centre, 10 * unit).subtracted(glyphPath(*font, codepoint, centre));
            }
        }
        painter.fillPath(path, colour);
    }
    painter.restore();
    return true;
}

void paintAt(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour, qreal pixelSize) {
    if (paintDrawn(painter, name, slot, colour, pixelSize))
        return;
    const char32_t cp = SymbolIcon::codepoint(name);
    if (const auto font = fontFor(name, cp, pixelSize))
        drawGlyph(painter, *font, cp, slot, colour);
    else
        drawDot(painter, slot, colour, pixelSize);
}

} // namespace

std::span<const SymbolIcon::Glyph> SymbolIcon::table() { return glyphs; }

std::span<const char *const> SymbolIcon::drawn() { return drawnNames; }

bool SymbolIcon::contains(const QString &name) {
    return codepoint(name) != 0 || std::any_of(drawnNames.begin(), drawnNames.end(),
                                               [&](const char *drawn) { return name == QLatin1String(drawn); });
}

char32_t SymbolIcon::codepoint(const QString &name) {
    for (const Glyph &g : glyphs) {
        if (name == QLatin1String(g.name))
            return g.codepoint;
    }
    return 0;
}

QString SymbolIcon::defaultFontPath() {
    return QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
}

void SymbolIcon::setFontPath(const QString &path) {
    Registry &r = registry();
    r = Registry();
    r.fontPath = path;
}

bool SymbolIcon::fontLoaded() { return registry().loadedFamily().has_value(); }

QPixmap SymbolIcon::pixmap(const QString &name, int pixelSize, const QColor &colour, qreal devicePixelRatio) {
    pixelSize = std::max(1, pixelSize);
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    Registry &r = registry();
    const CacheKey key{name, pixelSize, colour.rgba(), ratio};
    if (const auto it = r.cache.constFind(key); it != r.cache.cend())
        return *it;

    const int side = int(std::ceil(pixelSize * ratio));
    QPixmap image(side, side);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        paintAt(painter, name, QRectF(0, 0, side / ratio, side / ratio), colour, pixelSize);
    }
    if (r.cache.size() >= cacheLimit)
        r.cache.clear();
    r.cache.insert(key, image);
    return image;
}

void SymbolIcon::paint(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour) {
    paint(painter, name, slot, colour, std::min(slot.width(), slot.height()));
}

void SymbolIcon::paint(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour,
                       qreal pixelSize) {
    if (pixelSize <= 0)
        return;
    const QTransform &transform = painter.worldTransform();
    // The cached image serves plain translations; under a scaled or rotated painter the glyph is
    // drawn itself so it stays sharp.
    if (transform.type() > QTransform::TxTranslate) {
        paintAt(painter, name, slot, colour, pixelSize);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap image = pixmap(name, int(std::lround(pixelSize)), colour, ratio);
    const QSizeF size = image.deviceIndependentSize();
    painter.drawPixmap(QPointF(slot.center().x() - size.width() / 2, slot.center().y() - size.height() / 2), image);
}
