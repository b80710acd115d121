#include "Tavlo/UI/Controls/AdaptiveGridLayout.h"

#include <QWidget>
#include <QWidgetItem>

#include <algorithm>
#include <cmath>

AdaptiveGridLayout::Columns AdaptiveGridLayout::columns(int width) {
    const int count = std::max(1, (std::max(0, width) + gap) / (minimumWidth + gap));
    const qreal each = std::min<qreal>(maximumWidth, qreal(width - gap * (count - 1)) / count);
    return {count, std::max<qreal>(0, each)};
}

AdaptiveGridLayout::AdaptiveGridLayout(QWidget *parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(gap);
}

AdaptiveGridLayout::~AdaptiveGridLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void AdaptiveGridLayout::setWidgets(const QList<QWidget *> &widgets) {
    QList<QLayoutItem *> items;
    items.reserve(widgets.size());
    for (QWidget *widget : widgets) {
        const auto held = std::find_if(m_items.begin(), m_items.end(),
                                       [widget](QLayoutItem *item) { return item->widget() == widget; });
        if (held != m_items.end()) {
            items.append(*held);
            m_items.erase(held);
        } else {
            addChildWidget(widget);
            items.append(new QWidgetItem(widget));
        }
    }
    for (QLayoutItem *gone : std::as_const(m_items))
        delete gone;
    m_items = items;
    invalidate();
}

QList<QWidget *> AdaptiveGridLayout::widgets() const {
    QList<QWidget *> out;
    for (QLayoutItem *item : m_items)
        out.append(item->widget());
    return out;
}

void AdaptiveGridLayout::addItem(QLayoutItem *item) { m_items.append(item); }

QLayoutItem *AdaptiveGridLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *AdaptiveGridLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

QSize AdaptiveGridLayout::sizeHint() const {
    const int width = 2 * maximumWidth + gap;
    return {width, heightForWidth(width)};
}

QSize AdaptiveGridLayout::minimumSize() const { return {minimumWidth, heightForWidth(minimumWidth)}; }

int AdaptiveGridLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

void AdaptiveGridLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    place(rect, true);
}

int AdaptiveGridLayout::place(const QRect &rect, bool apply) const {
    const Columns grid = columns(rect.width());
    const int cellWidth = int(std::floor(grid.width));
    int y = rect.y();
    for (qsizetype first = 0; first < m_items.size(); first += grid.count) {
        const qsizetype last = std::min<qsizetype>(m_items.size(), first + grid.count);
        int rowHeight = 0;
        for (qsizetype i = first; i < last; ++i) {
            const QLayoutItem *item = m_items[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(cellWidth) : item->sizeHint().height();
            rowHeight = std::max({rowHeight, h, item->minimumSize().height()});
        }
        if (apply) {
            for (qsizetype i = first; i < last; ++i) {
                const qreal left = rect.x() + qreal(i - first) * (grid.width + gap);
                const int x = int(std::lround(left));
                const int w = int(std::lround(left + grid.width)) - x;
                m_items[i]->setGeometry(QRect(x, y, w, rowHeight));
            }
        }
        y += rowHeight + gap;
    }
    return m_items.isEmpty() ? 0 : y - gap - rect.y();
}
