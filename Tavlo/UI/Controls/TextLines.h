#pragma once

#include <QTextLayout>

// Lays `layout` out in lines of `width`, each under the one before from the top, with the text
// option it already has; returns the height taken.
inline qreal layOutLines(QTextLayout &layout, qreal width) {
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}
