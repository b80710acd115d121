#include "Tavlo/UI/Pages/Style/SwitchCard.h"

#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

SwitchCard::SwitchCard(FrameTicker &ticker, const QString &label, QWidget *parent)
    : QWidget(parent), m_switch(new Switch(ticker, label, this)), m_column(new QVBoxLayout) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->setAlignment(Qt::AlignTop);
    m_column->setSpacing(10);
    row->addLayout(m_column, 1);
    row->addWidget(m_switch, 0, Qt::AlignTop);
}

void SwitchCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintCard(painter, QRectF(rect()), false);
}
