#include "Tavlo/UI/Controls/CardFrame.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QChildEvent>
#include <QPainter>

// The outline, above every child (content reaching the edge, a divider, stays under it) and
// transparent to the mouse.
class CardFrame::Outline final : public QWidget {
public:
    explicit Outline(CardFrame *card) : QWidget(card), m_card(card) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        Theme::paintCardOutline(painter, rect(), m_card->isHovered());
    }

private:
    CardFrame *m_card;
};

CardFrame::CardFrame(QWidget *parent) : QWidget(parent) { m_outline = new Outline(this); }

void CardFrame::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_outline->update();
}

void CardFrame::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    Theme::paintCardFill(painter, rect());
}

void CardFrame::resizeEvent(QResizeEvent *event) {
    m_outline->setGeometry(rect());
    QWidget::resizeEvent(event);
}

bool CardFrame::event(QEvent *event) {
    // a child added later would cover the outline
    if (event->type() == QEvent::ChildAdded && m_outline && static_cast<QChildEvent *>(event)->child() != m_outline)
        m_outline->raise();
    return QWidget::event(event);
}
