#include "Tavlo/UI/Controls/SymbolLabel.h"

#include "Fonts/SymbolIcon.h"

#include <QPainter>

SymbolLabel::SymbolLabel(const QString &symbol, int pixelSize, int frameWidth, const QColor &colour, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_pixelSize(pixelSize), m_frameWidth(frameWidth), m_colour(colour) {
    setFixedWidth(frameWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void SymbolLabel::setSymbol(const QString &symbol) {
    m_symbol = symbol;
    update();
}

void SymbolLabel::setColour(const QColor &colour) {
    m_colour = colour;
    update();
}

void SymbolLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), m_colour, m_pixelSize);
}
