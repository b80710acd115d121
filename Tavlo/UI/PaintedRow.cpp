#include "Tavlo/UI/PaintedRow.h"

#include "Tavlo/UI/ElidedLabel.h"
#include "Tavlo/UI/PlainLabel.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

void PaintedRow::Part::setGeometry(const QRect &rect) {
    // what a widget's layout item does with the cell it is given
    QSize size = rect.size().boundedTo(maximum);
    const Qt::Alignment align = alignment();
    if (align & Qt::AlignHorizontal_Mask)
        size.setWidth(std::min(size.width(), hint.width()));
    if (align & Qt::AlignVertical_Mask)
        size.setHeight(std::min(size.height(), heightFor ? heightFor(size.width()) : hint.height()));
    int x = rect.x();
    int y = rect.y();
    if (align & Qt::AlignRight)
        x += rect.width() - size.width();
    else if (!(align & Qt::AlignLeft))
        x += (rect.width() - size.width()) / 2;
    if (align & Qt::AlignBottom)
        y += rect.height() - size.height();
    else if (!(align & Qt::AlignTop))
        y += (rect.height() - size.height()) / 2;
    m_rect = QRect(std::max(x, 0), std::max(y, 0), size.width() + std::min(x, 0), size.height() + std::min(y, 0));
}

PaintedRow::PaintedRow(QWidget *parent) : QWidget(parent), m_parts(std::make_unique<QHBoxLayout>()) {}

PaintedRow::~PaintedRow() = default;

QSize PaintedRow::sizeHint() const {
    QSize hint = m_parts->sizeHint();
    if (m_parts->hasHeightForWidth())
        hint.setHeight(m_parts->heightForWidth(hint.width()));
    return hint;
}

QSize PaintedRow::minimumSizeHint() const { return m_parts->minimumSize(); }

bool PaintedRow::hasHeightForWidth() const { return m_parts->hasHeightForWidth(); }

int PaintedRow::heightForWidth(int width) const {
    return m_parts->hasHeightForWidth() ? m_parts->heightForWidth(width) : -1;
}

void PaintedRow::partsChanged() {
    m_parts->invalidate();
    updateGeometry();
    place();
    update();
}

void PaintedRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void PaintedRow::place() { m_parts->setGeometry(rect()); }

void PaintedRow::paintPart(QPainter &painter, const QRect &rect, const std::function<void(const QRect &)> &paint) {
    if (rect.isEmpty())
        return;
    // as a child widget of that size would paint: from its own origin, clipped to itself
    painter.save();
    painter.translate(rect.topLeft());
    const QRect local(QPoint(0, 0), rect.size());
    painter.setClipRect(local, Qt::IntersectClip);
    paint(local);
    painter.restore();
}

void WrappedText::set(const QString &text, const QFont &font, int maximumLines) {
    m_text = text;
    m_font = font;
    m_maximumLines = maximumLines;
    m_hint = QSize();
    m_minimumHeight = -1;
    m_kept.fill(Kept());
}

const WrappedText::Kept &WrappedText::at(int width) const {
    for (const Kept &kept : m_kept)
        if (kept.width == width)
            return kept;
    Kept &kept = m_kept[m_next];
    m_next = (m_next + 1) % m_kept.size();
    const QFontMetrics metrics(m_font);
    kept.width = width;
    kept.shown = PlainLabel::cut(m_text, m_font, width, m_maximumLines);
    kept.height = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, kept.shown).height();
    if (m_maximumLines > 0)
        kept.height = std::min(kept.height, m_maximumLines * metrics.lineSpacing());
    return kept;
}

int WrappedText::heightForWidth(int width) const { return at(width).height; }

QString WrappedText::shownAt(int width) const { return at(width).shown; }

QSize WrappedText::sizeHint() const {
    if (!m_hint.isValid()) {
        // the natural width, capped at 80 average characters as a wrapping label does
        const QFontMetrics metrics(m_font);
        const QRect lines = metrics.boundingRect(QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                 Qt::AlignLeft | Qt::TextExpandTabs, m_text);
        const int width = std::min(lines.width(), 80 * metrics.averageCharWidth());
        m_hint = QSize(width, heightForWidth(width));
        m_minimumHeight = std::min(lines.height(), m_hint.height());
    }
    return m_hint;
}

QSize WrappedText::minimumSizeHint() const {
    sizeHint(); // measures both
    return {0, m_minimumHeight};
}

void WrappedText::paint(QPainter &painter, const QWidget &widget, const QRect &rect, const QPalette &palette,
                        QPalette::ColorRole role) const {
    const QString shown = shownAt(rect.width());
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const Qt::Alignment align = QStyle::visualAlignment(
        direction, Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextWordWrap));
    const int flags = int(align) | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    painter.setFont(m_font);
    widget.style()->drawItemText(&painter, rect, flags, palette, widget.isEnabled(), shown, role);
}

void OneLineText::set(const QString &text, const QFont &font) {
    m_text = text;
    m_line = ElidedLabel::oneLine(text);
    m_font = font;
    const QFontMetricsF metrics(font);
    m_hint = QSize(int(std::ceil(metrics.horizontalAdvance(m_line))), int(std::ceil(metrics.height())));
}

QString OneLineText::shownAt(int width) const {
    return QFontMetricsF(m_font).elidedText(m_line, Qt::ElideRight, width);
}

void OneLineText::paint(QPainter &painter, const QRect &rect, const QColor &colour) const {
    painter.setFont(m_font);
    painter.setPen(colour);
    painter.drawText(QRectF(rect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownAt(rect.width()));
}
