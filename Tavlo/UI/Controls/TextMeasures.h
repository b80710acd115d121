#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// Text measured once per text, font and width for the whole program. Shaping a text is the dear
// part of laying out a page, and a page is built anew on every visit with the same texts at the
// same widths: the answers are kept across labels and across visits. Bounded; when full it
// starts afresh.
namespace TextMeasures {

// QFontMetrics(font).boundingRect(rect, flags, text), kept.
QRect boundingRect(const QFont &font, const QRect &rect, int flags, const QString &text);
// The size of the text's lines laid out unwrapped with tabs expanded, kept.
QSize unwrapped(const QFont &font, const QString &text);
// QFontMetricsF(font).horizontalAdvance(line), kept.
qreal advance(const QFont &font, const QString &line);

// A view's own measure of `text` at `width` in `font`, kept under `kind` (a name of the view's
// way of measuring, so two ways never share an answer).
int measure(const char *kind, const QString &text, const QFont &font, int width, const std::function<int()> &compute);

// A text as `cut` shows it at a width, kept the same way.
QString shown(const char *kind, const QString &text, const QFont &font, int width, int lines,
              const std::function<QString()> &compute);

// Answers kept now; forgetting them all (tests start from nothing).
int keptCount();
void forget();

} // namespace TextMeasures
