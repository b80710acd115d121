#include "Tavlo/UI/Controls/PanelDisc.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>

PanelDisc::PanelDisc(int side, QWidget *parent) : QWidget(parent) { setFixedSize(side, side); }

void PanelDisc::set(const QString &letter, const QString &symbol) {
    if (letter == m_letter && symbol == m_symbol)
        return;
    m_letter = letter;
    m_symbol = symbol;
    update();
}

void PanelDisc::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::Role::panel));
    painter.drawEllipse(QRectF(rect()));
    const QColor ink = Theme::color(Theme::Role::ink);
    if (!m_symbol.isEmpty()) {
        SymbolIcon::paint(painter, m_symbol, QRectF(rect()), ink, 15);
        return;
    }
    painter.setPen(ink);
    painter.setFont(Theme::serif(17));
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_letter);
}
