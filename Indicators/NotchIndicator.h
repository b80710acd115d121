#pragma once

#include "Base/Clock.h"
#include "Base/FrameTicker.h"
#include "Fonts/UIFont.h"
#include "Indicators/Api/NotchControls.h"
#include "Indicators/NotchScene.h"
#include "Platform/Desktop.h"
#include "Platform/ScreenSpace.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NotchView;
class OverlayPanel;

// The controller of the notch: a black shape that grows out of the camera housing of the screen
// under the pointer. It keeps a transparent 760 × 380 panel hanging over the housing, switches
// the scene between modes, lets clicks through everywhere but the live part of the shape, opens
// the hover menu when the pointer touches the housing, hosts cards with the keyboard focus and
// closes them on a click elsewhere, and takes the panel off screen once an ending has settled.
//
// Geometry is in desktop space (points, origin at the primary screen's lower left, y up). A
// screen counts as notched only while a compositor draws the session: without one the panel
// would be an opaque block, so a closed notch then refuses and the floating capsule takes over.
//
// While the notch is closed nothing runs but the pointer monitor of watchPointer(), and that only
// while some screen has a housing.
class NotchIndicator final : public QObject, public NotchControls {
    Q_OBJECT

public:
    static constexpr QSizeF panelSize{760, 380};
    // The width the quick settings card is laid out at.
    static constexpr double quickSettingsWidth = 372;

    // `space` places the panel (by default the application's primary screen's); `measurer`
    // sizes the wings' labels.
    NotchIndicator(Desktop &desktop, Clock &clock, FrameTicker &ticker, std::optional<ScreenSpace> space = std::nullopt,
                   const TextMeasurer &measurer = TextMeasurer::real());
    ~NotchIndicator() override;

    NotchScene scene;
    // Peek and quick settings don't fold when the pointer leaves (the preview harness).
    bool staysOpen = false;
    // A haptic pulse at each peak of the shake; the desktop has no haptics, so by default nothing.
    std::function<void()> onHaptic = [] {};

    // Shows `mode`; false when refused: the notch is closed and the mode is an ending or no
    // notched screen is under the pointer. An open notch accepts every mode and stays where it is.
    bool show(const NotchMode &mode, std::function<void()> onTap = {});
    // Folds an open notch; the panel goes off screen once the fold has settled.
    void fold();
    // Closes a changes or quick settings card: back to the hover menu when the pointer is near the
    // shape and the menu is offered, else folds.
    void closeCard();
    // closeCard(), only while the changes card is shown.
    void closeChanges() override;
    // Shakes an open notch, with a haptic pulse at each peak; false when the notch is closed.
    bool shake();
    // Puts `card` (the notch owns it from now on) under the notch in `mode`, `changes` or
    // `quickSettings`, with the keyboard focus; false when refused.
    bool open(QWidget *card, const NotchMode &mode);

    // On screen in `changes`, `quickSettings` or `peek`.
    bool isHolding() const;
    bool isShowingChanges() const override;
    bool openChanges(QWidget *card, const QString &title) override;

    std::optional<QRectF> frame() const override;
    void watchPointer() override;
    void openQuickSettings() override;
    void setStaysOpen(bool stays) override { staysOpen = stays; }
    bool show(Mode mode) override;

    // The panel and its view, once the notch first opened.
    OverlayPanel *panel() const { return m_panel.get(); }
    NotchView *view() const { return m_view; }

private:
    bool isClosed() const;
    bool openCard(QWidget *card, const NotchMode &mode, std::optional<double> width);
    void place(const Screen &screen);
    void makePanel();
    void trackPointer(bool on);
    void tick();
    void updateInputRegion();
    void stopTracking();
    void endCard();
    void settled(const NotchMode &mode);
    void pointerArrived();
    void placeWatcher();
    void screensChanged();
    void cardPress(const PointerEvent &event);
    void click();
    bool passesClicks() const;
    std::optional<QRectF> openShape() const;
    std::optional<QRectF> tapArea() const;
    std::optional<Screen> notchedScreen() const;
    bool pointerAtNotch() const;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Desktop &m_desktop;
    Clock &m_clock;
    FrameTicker &m_ticker;
    std::optional<ScreenSpace> m_space;
    std::unique_ptr<OverlayPanel> m_panel;
    NotchView *m_view = nullptr; // a child of the panel, gone with it
    // The view as the event filter sees it: compared without a cast, also while it is destroyed.
    const QObject *m_viewObject = nullptr;
    std::function<void()> m_onTap;
    RepeatingTimer m_pointerTimer;
    std::unique_ptr<Monitor> m_clickMonitor;
    std::unique_ptr<Monitor> m_moveMonitor;
    std::unique_ptr<Monitor> m_screenMonitor;
    bool m_watching = false;
    bool m_takesKeys = false;
    std::vector<Clock::TimerId> m_haptics;
};
