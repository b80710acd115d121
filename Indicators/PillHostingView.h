#pragma once

#include "Indicators/CapsuleDrag.h"

#include <QWidget>

#include <functional>

class OverlayPanel;
class PillView;

// The capsule window's content: it holds the PillView and takes every press on it, telling a
// click from a drag. A drag moves the panel with the pointer, from where the display has it; the
// press, drag and release are consumed here and never reach the view.
class PillHostingView : public QWidget {
    Q_OBJECT

public:
    // Inside `panel`, the window it moves; without one a drag moves nothing.
    PillHostingView(PillView *view, CursorStack &cursors, OverlayPanel *panel = nullptr);
    ~PillHostingView() override;

    std::function<void()> onClick = [] {};
    std::function<void()> onDragEnd = [] {};

    PillView &view() const { return *m_view; }
    const CapsuleDrag &drag() const { return m_drag; }

    // Gives up a press whose release won't come (the window is going off screen): the cursor is
    // restored and neither a click nor a drag end is reported.
    void cancelPress() { m_drag.cancel(); }

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    PillView *m_view;
    OverlayPanel *m_panel;
    CapsuleDrag m_drag;
};
