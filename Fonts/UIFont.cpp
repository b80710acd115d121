#include "Fonts/UIFont.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <algorithm>

QFont UIFont::system(int pixelSize, QFont::Weight weight) {
    QFont font(QGuiApplication::font().family());
    font.setPixelSize(std::max(1, pixelSize));
    font.setWeight(weight);
    return font;
}

const TextMeasurer &TextMeasurer::real() {
    static const FontTextMeasurer measurer;
    return measurer;
}

qreal FontTextMeasurer::width(const QString &text, const QFont &font) const {
    return QFontMetricsF(font).horizontalAdvance(text);
}

qreal FakeTextMeasurer::width(const QString &text, const QFont &font) const {
    if (const auto it = m_widths.constFind(text); it != m_widths.cend())
        return *it;
    const int size = font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF());
    return m_advance * size * text.size();
}
