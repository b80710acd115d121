#include "Tavlo/UI/QuietButton.h"

#include "Indicators/SymbolIcon.h"
#include "Tavlo/UI/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int insetX = 8;
constexpr int insetY = 5;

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
    updateGeometry();
    update();
}

QSize QuietButton::sizeHint() const {
    if (!m_symbol.isEmpty())
        return {m_symbolSize + 2 * insetX, m_symbolSize + 2 * insetY};
    const QFontMetricsF metrics(labelFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * insetX,
            int(std::ceil(metrics.height())) + 2 * insetY};
}

void QuietButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QColor label = Theme::color(Theme::Role::ink);
    label.setAlphaF(isDown() ? 0.5f : 0.85f);
    if (!m_symbol.isEmpty()) {
        SymbolIcon::paint(painter, m_symbol, QRectF(rect()), label, m_symbolSize);
        return;
    }
    painter.setFont(labelFont());
    painter.setPen(label);
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
}
