#pragma once

#include "Indicators/CursorStack.h"

#include <QPointF>

#include <optional>

// Click versus drag on the floating capsule, without widgets: the capsule's view feeds it the
// pointer in global coordinates and moves its window where it says. A press that travels 3 pt or
// more becomes a drag and stays one; anything shorter is a click on release. The closed hand is
// shown from press to release, or until the press is given up.
class CapsuleDrag {
public:
    enum class Release { none, click, dragEnd };

    explicit CapsuleDrag(CursorStack &cursors) : m_cursors(cursors) {}
    ~CapsuleDrag() { cancel(); }
    CapsuleDrag(const CapsuleDrag &) = delete;
    CapsuleDrag &operator=(const CapsuleDrag &) = delete;

    // `windowOrigin` is the window's position at the press; none without a window.
    void press(const QPointF &pointer, std::optional<QPointF> windowOrigin);
    // The window's new position, or none when it stays (no press, no window, under 3 pt).
    std::optional<QPointF> move(const QPointF &pointer);
    // What the press was; none when there was no press (a release without its press, or after
    // cancel).
    Release release();
    // Ends a press whose release won't come (the window went away): the cursor is restored and
    // nothing is reported.
    void cancel();

    bool isPressed() const { return m_pressStart.has_value(); }
    bool isDragging() const { return m_dragging; }
    CursorStack::Owner owner() const { return this; }

    static constexpr double threshold = 3;

private:
    CursorStack &m_cursors;
    std::optional<QPointF> m_pressStart;
    std::optional<QPointF> m_windowStart;
    bool m_dragging = false;
    bool m_cursorPushed = false;
};
