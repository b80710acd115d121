#include "Tavlo/UI/Controls/MenuButton.h"

#include "Fonts/SymbolIcon.h"

#include <QMenu>
#include <QPainter>

MenuButton::MenuButton(const QString &symbol, int pixelSize, Theme::Role colour, QWidget *parent)
    : QToolButton(parent), m_symbol(symbol), m_pixelSize(pixelSize), m_colour(colour) {
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setMenu(new QMenu(this));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QMenu *MenuButton::popupMenu() const { return menu(); }

QSize MenuButton::sizeHint() const { return {m_pixelSize + 8, m_pixelSize + 8}; }

void MenuButton::paintEvent(QPaintEvent *) {
    // The symbol alone: no bevel, no menu arrow.
    QPainter painter(this);
    QColor colour = Theme::color(m_colour);
    if (isDown() || !isEnabled())
        colour.setAlphaF(colour.alphaF() * 0.5f);
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), colour, m_pixelSize);
}
