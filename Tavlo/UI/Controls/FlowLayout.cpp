#include "Tavlo/UI/Controls/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

QSizeF FlowLayout::measure(const QList<QSizeF> &sizes, std::optional<qreal> width, qreal spacing) {
    const qreal maxWidth = width.value_or(defaultWidth);
    qreal x = 0;
    qreal y = 0;
    qreal h = 0;
    qreal w = 0;
    for (const QSizeF &size : sizes) {
        if (x > 0 && x + size.width() > maxWidth) {
            y += h + spacing;
            x = 0;
            h = 0;
        }
        x += size.width() + spacing;
        w = std::max(w, x - spacing);
        h = std::max(h, size.height());
    }
    return {std::min(w, maxWidth), y + h};
}

QList<QPointF> FlowLayout::place(const QList<QSizeF> &sizes, QRectF bounds, qreal spacing) {
    QList<QPointF> points;
    points.reserve(sizes.size());
    const qreal left = bounds.left();
    const qreal right = bounds.left() + bounds.width();
    qreal x = left;
    qreal y = bounds.top();
    qreal h = 0;
    for (const QSizeF &size : sizes) {
        if (x > left && x + size.width() > right) {
            x = left;
            y += h + spacing;
            h = 0;
        }
        points.append(QPointF(x, y));
        h = std::max(h, size.height());
        x += size.width() + spacing;
    }
    return points;
}

FlowLayout::FlowLayout(QWidget *parent, int spacing) : QLayout(parent) {
    setSpacing(spacing);
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { m_items.append(item); }

int FlowLayout::count() const { return int(m_items.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

qreal FlowLayout::gap() const { return std::max(0, spacing()); }

QList<QSizeF> FlowLayout::visibleSizes(QList<QLayoutItem *> *items) const {
    QList<QSizeF> sizes;
    sizes.reserve(m_items.size());
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue; // a hidden widget takes no place
        sizes.append(QSizeF(item->sizeHint()));
        if (items)
            items->append(item);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const qreal inner = width - margins.left() - margins.right();
    const QSizeF size = measure(visibleSizes(), inner, gap());
    return int(std::ceil(size.height())) + margins.top() + margins.bottom();
}

QSize FlowLayout::sizeHint() const {
    const QMargins margins = contentsMargins();
    const QSizeF size = measure(visibleSizes(), std::nullopt, gap());
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))) +
           QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> items;
    const QList<QSizeF> sizes = visibleSizes(&items);
    const QRectF bounds = QRectF(rect.marginsRemoved(contentsMargins()));
    const QList<QPointF> points = place(sizes, bounds, gap());
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setGeometry(QRect(points.at(i).toPoint(), sizes.at(i).toSize()));
}
