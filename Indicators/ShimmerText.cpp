#include "Indicators/ShimmerText.h"

#include <QCache>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Room around the glyphs for antialiasing and overhangs, in device pixels.
constexpr int maskPad = 4;

// Snaps a logical coordinate to the device pixel grid, so the mask lies exactly on the glyphs.
double snap(double value, qreal ratio) { return std::round(value * ratio) / ratio; }

struct Mask {
    QImage image;        // the glyphs in opaque white, at the device ratio
    double baseline = 0; // logical, on the device pixel grid
};

// The glyph mask of one text in one font at one ratio; labels repeat, so a few are kept.
const Mask &glyphMask(const QString &text, const QFont &font, qreal ratio) {
    static QCache<QString, Mask> cache(16);
    const QString key = font.key() + u'\x1f' + QString::number(ratio) + u'\x1f' + text;
    if (const Mask *cached = cache.object(key))
        return *cached;
    const QFontMetricsF metrics(font);
    const QSize pixels(int(std::ceil(metrics.horizontalAdvance(text) * ratio)) + 2 * maskPad,
                       int(std::ceil(metrics.height() * ratio)) + 2 * maskPad);
    auto *mask = new Mask;
    mask->baseline = snap(maskPad / ratio + metrics.ascent(), ratio);
    mask->image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    mask->image.fill(Qt::transparent);
    mask->image.setDevicePixelRatio(ratio);
    {
        QPainter painter(&mask->image);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPointF(maskPad / ratio, mask->baseline), text);
    }
    cache.insert(key, mask);
    return *cache.object(key);
}

} // namespace

ShimmerText::ShimmerText(QString text, double base, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_base(base), m_ticker(ticker) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(m_text);
    m_time = m_ticker.now();
}

double ShimmerText::bandOffset(double t, double width) {
    double phase = std::fmod(t, period) / period;
    if (phase < 0)
        phase += 1;
    return phase * 1.6 * width - 0.6 * width;
}

void ShimmerText::paint(QPainter &painter, QPointF centre, const QString &text, const QFont &font, double base,
                        double t) {
    if (text.isEmpty())
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QFontMetricsF metrics(font);
    const double width = metrics.horizontalAdvance(text);
    const QPointF origin(snap(centre.x() - width / 2, ratio),
                         snap(centre.y() - metrics.height() / 2 + metrics.ascent(), ratio));

    painter.save();
    painter.setFont(font);
    QColor resting(Qt::white);
    resting.setAlphaF(float(std::clamp(base, 0.0, 1.0)));
    painter.setPen(resting);
    painter.drawText(origin, text);

    const double offset = bandOffset(t, width);
    // The band lies wholly beside the text at the ends of a sweep: nothing more to draw.
    if (offset < width && offset + 0.6 * width > 0) {
        const Mask &mask = glyphMask(text, font, ratio);
        const double pad = maskPad / ratio;
        QImage band = mask.image.copy();
        band.setDevicePixelRatio(ratio);
        {
            QPainter bandPainter(&band);
            bandPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            QLinearGradient gradient(pad + offset, 0, pad + offset + 0.6 * width, 0);
            gradient.setColorAt(0, QColor(255, 255, 255, 0));
            gradient.setColorAt(0.5, Qt::white);
            gradient.setColorAt(1, QColor(255, 255, 255, 0));
            bandPainter.fillRect(QRectF(QPointF(0, 0), band.deviceIndependentSize()), gradient);
        }
        painter.drawImage(QPointF(origin.x() - pad, origin.y() - mask.baseline), band);
    }
    painter.restore();
}

QSize ShimmerText::sizeHint() const {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2, int(std::ceil(metrics.height()))};
}

void ShimmerText::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()).center(), m_text, font(), m_base, m_time);
}

void ShimmerText::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_time = m_ticker.now();
    m_frames = m_ticker.subscribe([this](double t) {
        m_time = t;
        update();
    });
}

void ShimmerText::hideEvent(QHideEvent *event) {
    m_frames.reset();
    QWidget::hideEvent(event);
}
