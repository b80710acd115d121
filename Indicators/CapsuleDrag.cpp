#include "Indicators/CapsuleDrag.h"

#include <cmath>

void CapsuleDrag::press(const QPointF &pointer, std::optional<QPointF> windowOrigin) {
    m_pressStart = pointer;
    m_windowStart = windowOrigin;
    m_dragging = false;
    // A second press without a release in between (a lost release) must not stack two hands.
    if (!m_cursorPushed)
        m_cursors.push(owner(), Qt::ClosedHandCursor);
    m_cursorPushed = true;
}

std::optional<QPointF> CapsuleDrag::move(const QPointF &pointer) {
    if (!m_pressStart || !m_windowStart)
        return std::nullopt;
    const QPointF offset = pointer - *m_pressStart;
    if (!m_dragging && std::hypot(offset.x(), offset.y()) < threshold)
        return std::nullopt;
    m_dragging = true;
    return *m_windowStart + offset;
}

CapsuleDrag::Release CapsuleDrag::release() {
    const bool pressed = m_pressStart.has_value();
    const bool dragged = m_dragging;
    if (m_cursorPushed)
        m_cursors.pop(owner());
    m_cursorPushed = false;
    m_pressStart.reset();
    m_dragging = false;
    if (!pressed)
        return Release::none;
    return dragged ? Release::dragEnd : Release::click;
}

void CapsuleDrag::cancel() {
    if (m_cursorPushed)
        m_cursors.pop(owner());
    m_cursorPushed = false;
    m_pressStart.reset();
    m_dragging = false;
}
