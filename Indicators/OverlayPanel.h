#pragma once

#include "Platform/Desktop.h"
#include "Platform/ScreenSpace.h"

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <optional>

// The top-level window every indicator lives in: the floating capsule, the notch panel and the
// changes window. It floats above every window on every workspace, never takes the keyboard focus
// unless asked to (takeFocus), and takes clicks only inside its input region.
//
// Its frame is given in desktop space (points, origin at the primary screen's lower left, y up),
// the space the indicator formulas compute in; the conversion goes through ScreenSpace.
//
// It is translucent only while a compositor draws the session. Without one it is opaque, and its
// owner shapes it with QWidget::setMask (a rounded capsule, say) and paints an opaque fallback;
// isTranslucent() tells which, and translucencyChanged() when it switched. The choice is made
// while the panel is off screen: when the compositor came or went since the last show,
// orderFront() re-creates the native window in the other kind before showing it.
//
// Key events: Escape emits escapePressed() while the panel holds the focus.
class OverlayPanel : public QWidget {
    Q_OBJECT

public:
    // A top-level panel on `overlays`, which must outlive it. `space` places its frame; by
    // default the application's primary screen's.
    explicit OverlayPanel(Overlays &overlays, std::optional<ScreenSpace> space = std::nullopt);
    ~OverlayPanel() override;

    Overlays &overlays() const { return m_overlays; }

    // The frame in desktop space. setFrame rounds the edges to whole pixels; frame() answers the
    // window's present place (position()) and size, so also after the window was moved.
    void setFrame(const QRectF &frame);
    QRectF frame() const;
    // The same in window pixels (Qt's top-down coordinates). A panel is placed through these,
    // never through QWidget's setGeometry or move, so the display hears where it is going.
    void setPixelGeometry(const QRect &geometry);
    void moveTo(const QPoint &topLeft);
    // Where the window's top-left is on screen, in window pixels: as the display has it while the
    // panel is shown (Overlays::placeOf), else where it was last put. Not Qt's pos(): Qt can be
    // left for seconds with a place the window manager framed the window at before moving it.
    QPoint position() const;
    // Between desktop points and window pixels (Qt's top-down coordinates), edges rounded as
    // setFrame rounds them.
    QRect toPixels(const QRectF &frame) const;
    QRectF toPoints(const QRect &pixels) const;

    // Brings the panel to the front of the other windows without activating anything (shows it
    // when hidden), and takes it off screen; a panel that holds the focus gives it back first.
    void orderFront();
    void orderOut();
    bool isOnScreen() const { return isVisible(); }

    // The part of the window that takes clicks, in window coordinates (y down); clicks elsewhere
    // reach the window below. An empty region lets every click through.
    void setInputRegion(const QRegion &region);
    // Ignoring the mouse is an empty input region; not ignoring it is the whole window, following
    // its size. The default: not ignored.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return m_inputRegion && m_inputRegion->isEmpty(); }
    // The input region in effect: the given one, or the whole window.
    QRegion inputRegion() const;

    // Gives the panel the keyboard focus (a card that needs keys), and hands it back to the window
    // that had it before (also when the panel goes off screen or away). hasKeyFocus() is whether
    // the panel is the active window now.
    void takeFocus();
    void returnFocus();
    bool hasKeyFocus() const;

    bool isTranslucent() const { return m_translucent; }

signals:
    void escapePressed();
    void translucencyChanged(bool translucent);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ensureWindow();
    void applyInputRegion();
    void tellPlace();

    Overlays &m_overlays;
    std::optional<ScreenSpace> m_space;
    // Where setPixelGeometry or moveTo last put the window.
    std::optional<QPoint> m_placed;
    // None: the whole window takes clicks.
    std::optional<QRegion> m_inputRegion;
    bool m_translucent = false;
    // takeFocus came without its returnFocus yet.
    bool m_focusTaken = false;
};
