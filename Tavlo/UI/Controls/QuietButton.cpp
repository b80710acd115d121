#include "Tavlo/UI/Controls/QuietButton.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int insetX = 8;
constexpr int insetY = 5;
constexpr int leadingGap = 5;

QFont labelFont() { return Theme::font(13, QFont::Medium); }

} // namespace

QuietButton::QuietButton(QWidget *parent) : QuietButton(QString(), parent) {}

QuietButton::QuietButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuietButton::setSymbol(const QString &symbol, int pixelSize) {
    if (symbol == m_symbol && pixelSize == m_symbolSize)
        return;
    m_symbol = symbol;
    m_symbolSize = pixelSize;
    m_symbolLeads = false;
    updateGeometry();
    update();
}

void QuietButton::setLeadingSymbol(const QString &symbol) {
    m_symbol = symbol;
    m_symbolSize = 13;
    m_symbolLeads = !symbol.isEmpty();
    updateGeometry();
    update();
}

QSize QuietButton::sizeHint() const {
    if (!m_symbol.isEmpty() && !m_symbolLeads)
        return {m_symbolSize + 2 * insetX, m_symbolSize + 2 * insetY};
    const QFontMetricsF metrics(labelFont());
    const int leading = m_symbolLeads ? m_symbolSize + leadingGap : 0;
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + leading + 2 * insetX,
            int(std::ceil(metrics.height())) + 2 * insetY};
}

void QuietButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QColor label = Theme::color(Theme::Role::ink);
    label.setAlphaF(isDown() ? 0.5f : 0.85f);
    if (!m_symbol.isEmpty() && !m_symbolLeads) {
        SymbolIcon::paint(painter, m_symbol, QRectF(rect()), label, m_symbolSize);
        return;
    }
    painter.setFont(labelFont());
    painter.setPen(label);
    if (m_symbolLeads) {
        // symbol and text centred together
        const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
        const qreal left = std::round((width() - (m_symbolSize + leadingGap + textWidth)) / 2);
        SymbolIcon::paint(painter, m_symbol, QRectF(left, 0, m_symbolSize, height()), label, m_symbolSize);
        painter.drawText(QRectF(left + m_symbolSize + leadingGap, 0, textWidth + 1, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        return;
    }
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}
