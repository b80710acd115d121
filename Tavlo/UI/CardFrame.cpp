#include "Tavlo/UI/CardFrame.h"

#include "Tavlo/UI/Theme.h"

#include <QPainter>

CardFrame::CardFrame(QWidget *parent) : QWidget(parent) {}

void CardFrame::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void CardFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintCard(painter, rect(), m_hovered);
}
