#pragma once

#include "Platform/Desktop.h"
#include "Platform/X11/X11Connection.h"

#include <QList>
#include <QPoint>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The screens of the X session as Qt sees them, in the points the Screens interface speaks (see
// Platform/ScreenSpace.h), and the pointer as the server reports it.
//
// Real screens have no camera housing. TAVLO_NOTCH=WxH (say 185x32), read when this object is
// made, gives the primary screen one of that size at its top centre, so the notch indicator can
// run here: the inset is H, the strips beside it are the auxiliary areas, and the visible frame
// keeps out of the top H pixels.
class QScreen;
class ScreenSpace;

class X11Screens final : public Screens {
public:
    explicit X11Screens(X11Connection &connection);
    ~X11Screens() override;
    X11Screens(const X11Screens &) = delete;
    X11Screens &operator=(const X11Screens &) = delete;

    // Primary first, then the others in Qt's order.
    QList<Screen> list() const override;
    // The screen holding the centre of the active window, else the primary.
    std::optional<Screen> mainScreen() const override;
    QPointF pointerLocation() const override;
    bool isMouseButtonDown() const override;

    // Raw pointer motion and presses on the root, without any grab. Raw motion is selected only
    // while a monitor exists, since every pointer move would otherwise wake the process; the
    // position is read once per batch of raw events.
    std::unique_ptr<Monitor> monitorPointer(std::function<void(const PointerEvent &event)> handler) override;
    // Qt's screen added and removed, geometry and available-geometry changes.
    std::unique_ptr<Monitor> monitorScreenChanges(std::function<void()> handler) override;

    // The housing TAVLO_NOTCH asked for, before it is checked against the screen.
    std::optional<QSize> notch() const { return m_notch; }

    // X's pixels to Qt's device-independent ones, by the screen the point is on.
    static QPointF toLogical(const QPoint &native);

private:
    class PointerMonitor;
    struct PointerState {
        QPoint native;
        std::uint16_t buttons = 0;
    };
    std::optional<PointerState> queryPointer() const;
    Screen describe(const QScreen &screen, const ScreenSpace &space, bool primary) const;
    void onXInput(const xcb_generic_event_t &event);
    void flushPointerBatch();
    void refreshButtonMap();

    X11Connection &m_connection;
    // Monitors hold it weakly: one that outlives this object does nothing.
    std::shared_ptr<X11Screens *> m_self;
    std::optional<QSize> m_notch;
    mutable std::optional<QSize> m_notchRefusedFor;

    std::vector<PointerMonitor *> m_pointerMonitors;
    X11Connection::XInputShare m_share = 0;
    X11Connection::ListenerId m_xinputListener = 0;
    X11Connection::ListenerId m_mappingListener = 0;
    bool m_batchPosted = false;
    bool m_batchMoved = false;
    QList<PointerEvent::Kind> m_batchPresses;
    std::optional<QPointF> m_lastReported;
    // Physical button to logical button (a left-handed mapping swaps 1 and 3).
    QList<std::uint8_t> m_buttonMap;
};
