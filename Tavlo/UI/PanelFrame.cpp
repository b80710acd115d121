#include "Tavlo/UI/PanelFrame.h"

#include "Tavlo/UI/Theme.h"

#include <QPainter>

PanelFrame::PanelFrame(QWidget *parent) : QWidget(parent) {}

void PanelFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintPanel(painter, rect());
}
