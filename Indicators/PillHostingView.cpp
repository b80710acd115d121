#include "Indicators/PillHostingView.h"

#include "Indicators/OverlayPanel.h"
#include "Indicators/PillView.h"

#include <QMouseEvent>
#include <QVBoxLayout>

PillHostingView::PillHostingView(PillView *view, CursorStack &cursors, OverlayPanel *panel)
    : QWidget(panel), m_view(view), m_panel(panel), m_drag(cursors) {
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
    // The pointer's global place comes from the server: so must the window's.
    m_drag.press(event->globalPosition(), m_panel ? std::optional(QPointF(m_panel->position())) : std::nullopt);
}

void PillHostingView::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (const auto origin = m_drag.move(event->globalPosition()))
        m_panel->moveTo(origin->toPoint());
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
