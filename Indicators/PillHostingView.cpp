#include "Indicators/PillHostingView.h"

#include "Indicators/PillView.h"

#include <QMouseEvent>
#include <QVBoxLayout>

PillHostingView::PillHostingView(PillView *view, CursorStack &cursors, QWidget *parent)
    : QWidget(parent), m_view(view), m_drag(cursors) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 0, Qt::AlignLeft | Qt::AlignTop);
}

PillHostingView::~PillHostingView() = default;

QSize PillHostingView::sizeHint() const { return m_view->sizeHint(); }

void PillHostingView::mousePressEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const QWidget *top = window();
    m_drag.press(event->globalPosition(), top && top->isWindow() ? std::optional(QPointF(top->pos())) : std::nullopt);
}

void PillHostingView::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (const auto origin = m_drag.move(event->globalPosition()))
        window()->move(origin->toPoint());
}

void PillHostingView::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    switch (m_drag.release()) {
    case CapsuleDrag::Release::click:
        onClick();
        break;
    case CapsuleDrag::Release::dragEnd:
        onDragEnd();
        break;
    case CapsuleDrag::Release::none:
        break;
    }
}

// A quick second click is a click of its own, not a double click.
void PillHostingView::mouseDoubleClickEvent(QMouseEvent *event) { mousePressEvent(event); }
