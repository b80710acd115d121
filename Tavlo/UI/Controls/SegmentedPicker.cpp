#include "Tavlo/UI/Controls/SegmentedPicker.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

SegmentedPicker::SegmentedPicker(QList<Segment> segments, QWidget *parent)
    : QWidget(parent), m_segments(std::move(segments)) {
    setFocusPolicy(Qt::StrongFocus);
    setFont(Theme::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    if (!m_segments.isEmpty())
        m_current = 0;
}

void SegmentedPicker::setCurrent(const QVariant &value) {
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (m_segments.at(i).value == value) {
            if (m_current != i) {
                m_current = i;
                update();
            }
            return;
        }
    }
}

QVariant SegmentedPicker::current() const { return m_current >= 0 ? m_segments.at(m_current).value : QVariant(); }

QSize SegmentedPicker::sizeHint() const {
    // equal widths: every segment as wide as the widest title needs
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const Segment &segment : m_segments)
        widest = std::max(widest, metrics.horizontalAdvance(segment.title));
    const int segmentWidth = widest + 20;
    return {int(m_segments.size()) * segmentWidth + 2 * padding, idealHeight};
}

QRectF SegmentedPicker::segmentRect(qsizetype index) const {
    if (m_segments.isEmpty())
        return {};
    const qreal width = qreal(this->width() - 2 * padding) / qreal(m_segments.size());
    return {padding + width * qreal(index), qreal(padding), width, qreal(this->height() - 2 * padding)};
}

void SegmentedPicker::pick(qsizetype index) {
    if (index < 0 || index >= m_segments.size() || index == m_current)
        return;
    m_current = index;
    update();
    emit picked(m_segments.at(index).value);
}

void SegmentedPicker::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            pick(i);
            return;
        }
    }
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event) {
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (event->key() == Qt::Key_Left)
        pick(m_current + (rtl ? 1 : -1));
    else if (event->key() == Qt::Key_Right)
        pick(m_current + (rtl ? -1 : 1));
    else
        QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::fillRoundedRect(painter, QRectF(rect()), radius, Theme::color(Theme::Role::panel));
    if (m_current >= 0) {
        const QRectF chosen = segmentRect(m_current).toAlignedRect();
        Theme::fillRoundedRect(painter, chosen, radius - padding, Theme::color(Theme::Role::card));
        Theme::strokeInside(painter, chosen, radius - padding, Theme::color(Theme::Role::border));
    }
    painter.setFont(font());
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        painter.setPen(Theme::color(i == m_current ? Theme::Role::ink : Theme::Role::soft));
        painter.drawText(segmentRect(i), Qt::AlignCenter, m_segments.at(i).title);
    }
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Theme::color(Theme::Role::accent), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Theme::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius));
    }
}
