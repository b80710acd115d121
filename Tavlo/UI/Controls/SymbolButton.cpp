#include "Tavlo/UI/Controls/SymbolButton.h"

#include "Fonts/SymbolIcon.h"

#include <QPainter>

SymbolButton::SymbolButton(const QString &symbol, int pixelSize, const QColor &colour, const QString &toolTip,
                           QWidget *parent)
    : QAbstractButton(parent), m_symbol(symbol), m_pixelSize(pixelSize), m_colour(colour) {
    // both start empty: a button named later (a list row's) skips announcing an empty name
    if (!toolTip.isEmpty()) {
        setToolTip(toolTip);
        setAccessibleName(toolTip);
    }
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setSymbol(const QString &symbol) {
    m_symbol = symbol;
    update();
}

void SymbolButton::setColour(const QColor &colour) {
    m_colour = colour;
    update();
}

QSize SymbolButton::sizeHint() const { return {m_pixelSize + 6, m_pixelSize + 6}; }

void SymbolButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QColor colour = m_colour;
    if (isDown() || !isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), colour, m_pixelSize);
}
