#include "Tavlo/UI/Controls/TextMeasure.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHash>
#include <QRect>
#include <QWidget>

#include <utility>

namespace {

// emptied when full: a page shows far fewer texts than this
constexpr qsizetype limit = 4096;

template <typename Value, typename Measure>
Value kept(QHash<std::pair<QString, QString>, Value> &values, const QString &text, const QFont &font, Measure measure) {
    std::pair<QString, QString> key{text, font.key()};
    if (const auto known = values.constFind(key); known != values.cend())
        return *known;
    if (values.size() >= limit)
        values.clear();
    const Value value = measure();
    values.insert(std::move(key), value);
    return value;
}

} // namespace

namespace TextMeasure {

qreal advance(const QString &line, const QFont &font) {
    static QHash<std::pair<QString, QString>, qreal> advances;
    return kept(advances, line, font, [&] { return QFontMetricsF(font).horizontalAdvance(line); });
}

QSize unwrapped(const QString &text, const QFont &font) {
    static QHash<std::pair<QString, QString>, QSize> sizes;
    return kept(sizes, text, font, [&] {
        return QFontMetrics(font)
            .boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextExpandTabs, text)
            .size();
    });
}

} // namespace TextMeasure
