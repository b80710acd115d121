#pragma once

#include <QFont>
#include <QSize>
#include <QString>

// What shaping a text in a font gives, kept for the next widget that shows the same text in the
// same font: a page of hundreds of rows or chips is built anew each time it is shown, and shaping
// is most of its cost. Bounded; main thread only.
namespace TextMeasure {

// The line's advance, as QFontMetricsF::horizontalAdvance measures it.
qreal advance(const QString &line, const QFont &font);
// The size of the text's lines laid out unwrapped with tabs expanded, as QFontMetrics::boundingRect
// measures it.
QSize unwrapped(const QString &text, const QFont &font);

} // namespace TextMeasure
