#include "LumettesKit/Snapshot.h"

#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/OrbPaint.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

namespace OrbSnapshot {

QImage image(OrbState state, OrbSize size, bool dark, double t, double scale) {
    const double side = rawValue(size) * scale;
    // Refuse sizes that are not a number, empty or absurd rather than ask for gigabytes.
    if (!(side >= 1 && side <= 16384))
        return {};
    const int pixels = int(std::round(side));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PainterOrbCanvas canvas(painter);
    paintOrbFrame(canvas, orbFrame(state, size, t), scale, dark);
    painter.end();
    return image;
}

std::optional<QByteArray> png(OrbState state, OrbSize size, bool dark, double t, double scale) {
    const QImage picture = image(state, size, dark, t, scale);
    if (picture.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    // zlib's fastest level: most of a snapshot's time is the encoding, and on these few distinct
    // greys the fastest level packs about as small as the default one.
    writer.setQuality(80);
    if (!writer.write(picture) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace OrbSnapshot
