#include "Tavlo/UI/Controls/PanelFrame.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>

PanelFrame::PanelFrame(QWidget *parent) : QWidget(parent) {}

void PanelFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintPanel(painter, rect());
}
