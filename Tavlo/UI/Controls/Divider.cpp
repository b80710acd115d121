#include "Tavlo/UI/Controls/Divider.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>

Divider::Divider(int inset, QWidget *parent) : QWidget(parent), m_inset(inset) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void Divider::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int length = std::max(0, width() - m_inset);
    painter.fillRect(QRect(rightToLeft ? 0 : m_inset, 0, length, 1), Theme::color(Theme::Role::border));
}
