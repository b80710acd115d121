#include "Indicators/SymbolIcon.h"

#include "Base/Diagnostics.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

// Names as the design writes them; glyphs of the Material Icons font (their ligature names beside).
constexpr std::array<SymbolIcon::Glyph, 12> glyphs{{
    {"checkmark.circle.fill", 0xE86C},    // check_circle
    {"exclamationmark.circle", 0xE001},   // error_outline
    {"exclamationmark.triangle", 0xE002}, // warning
    {"gearshape", 0xE8B8},                // settings
    {"wand.and.stars", 0xE663},           // auto_fix_high
    {"slider.horizontal.3", 0xE429},      // tune
    {"xmark", 0xE5CD},                    // close
    {"checkmark", 0xE5CA},                // check
    {"doc.on.doc", 0xE14D},               // content_copy
    {"doc.plaintext", 0xE873},            // description
    {"arrow.uturn.backward", 0xE166},     // undo
    {"lock.fill", 0xE897},                // lock
}};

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

void paintAt(QPainter &painter, const QString &name, const QRectF &slot, const QColor &colour, qreal pixelSize) {
    const char32_t cp = SymbolIcon::codepoint(name);
    if (const auto font = fontFor(name, cp, pixelSize))
        drawGlyph(painter, *font, cp, slot, colour);
    else
        drawDot(painter, slot, colour, pixelSize);
}

} // namespace

std::span<const SymbolIcon::Glyph> SymbolIcon::table() { return glyphs; }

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
