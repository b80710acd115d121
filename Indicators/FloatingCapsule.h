#pragma once

#include "Base/FrameTicker.h"
#include "Indicators/CursorStack.h"
#include "Indicators/OverlayPanel.h"

#include <QObject>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

class PillHostingView;
class PillModel;
class PillView;

// The floating capsule's window: an overlay panel that shows the model's status near the top of
// a screen, takes clicks and drags on the capsule only, and never takes the focus (the first click
// acts all the same). Its owner places it (fittedSize, setFrame) and hears about clicks, drags and
// hover through the callbacks.
class FloatingCapsule : public QObject {
    Q_OBJECT

public:
    // The frame until the first placement, in desktop points.
    static constexpr QSizeF initialSize{200, 44};

    FloatingCapsule(PillModel &model, Overlays &overlays, CursorStack &cursors, FrameTicker &ticker,
                    std::optional<ScreenSpace> space = std::nullopt);
    ~FloatingCapsule() override;

    std::function<void()> onClick = [] {};
    std::function<void()> onDragEnd = [] {};
    std::function<void(bool)> onHover = [](bool) {};

    // The view's ideal size for the present status, no wider than the limit.
    QSizeF fittedSize() const;
    // The widest the capsule may be, in desktop points (the visible width of the screen it shows
    // on): a longer message wraps and is cut there. None: as wide as its texts.
    void setWidthLimit(std::optional<double> width);
    // In desktop points (origin at the primary screen's lower left, y up). A frame beyond what X
    // can place (its coordinates are 16 bits: a capsule with a very long message) keeps its
    // geometry, but the window covers only its part on the screens, the capsule shifted inside.
    void setFrame(const QRectF &frame);
    QRectF frame() const;

    void orderFront();
    // Takes the capsule off screen; a press under way ends without a click or a drag end.
    void orderOut();
    bool isOnScreen() const;

    OverlayPanel &panel() const { return *m_panel; }
    PillHostingView &host() const { return *m_host; }
    PillView &view() const { return *m_view; }

private:
    // The window's mask (without a compositor) and input region follow the capsule's shape.
    void reshape();

    std::unique_ptr<OverlayPanel> m_panel;
    QObject *m_resizeWatch = nullptr;
    PillView *m_view;
    PillHostingView *m_host;
};
