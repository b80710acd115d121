#include "Tavlo/UI/Controls/ClickableCard.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ClickableCard::ClickableCard(std::function<void()> action, QWidget *parent)
    : CardFrame(parent), m_action(std::move(action)) {
    setMinimumHeight(minimumHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(spacing);
}

void ClickableCard::click() {
    // the action may replace the page's cards: it runs once, last
    if (m_action)
        m_action();
}

void ClickableCard::enterEvent(QEnterEvent *event) {
    setHovered(true);
    CardFrame::enterEvent(event);
}

void ClickableCard::leaveEvent(QEvent *event) {
    setHovered(false);
    CardFrame::leaveEvent(event);
}

void ClickableCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    CardFrame::mousePressEvent(event);
}

void ClickableCard::mouseReleaseEvent(QMouseEvent *event) {
    const bool clicked = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (clicked)
        click();
}

void ClickableCard::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    CardFrame::keyPressEvent(event);
}

IconTile::IconTile(const QString &symbol, int side, qreal radius, int symbolSize, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_side(side), m_radius(radius), m_symbolSize(symbolSize) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconTile::setSymbol(const QString &symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    update();
}

void IconTile::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::fillRoundedRect(painter, QRectF(rect()), m_radius, Theme::color(Theme::Role::panel));
    SymbolIcon::paint(painter, m_symbol, QRectF(rect()), Theme::color(Theme::Role::ink), m_symbolSize);
}
