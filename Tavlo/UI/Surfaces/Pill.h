#pragma once

#include "Base/Clock.h"
#include "Base/FrameTicker.h"
#include "Indicators/Api/PillState.h"
#include "Indicators/CursorStack.h"
#include "Indicators/NotchIndicator.h"
#include "Platform/Desktop.h"
#include "Platform/ScreenSpace.h"
#include "Tavlo/Controllers/ControllerViews.h"

#include <QObject>
#include <QRectF>

#include <functional>
#include <memory>
#include <optional>

class FloatingCapsule;
class Notifications;

// The one status indicator of the process. A status goes to the notch when it has a notch form
// and the notch takes it, else to the floating capsule; problems and notices always float. The
// pill owns both, smooths the microphone level for the capsule's orb, hides a status when its
// time is up (never while the pointer rests on the capsule) and turns the common endings of a
// dictation or transform into the right presentation. Main thread only.
class Pill final : public QObject, public Indicator {
    Q_OBJECT

public:
    using State = PillState;
    using Model = PillModel;

    // `cursors` and `space` are the capsule's (the space by default the application's own). A
    // failure that needs a sign-in asks `notifications` for Settings.
    Pill(Desktop &desktop, Clock &clock, FrameTicker &ticker, Notifications &notifications, CursorStack &cursors,
         std::optional<ScreenSpace> space = std::nullopt);
    ~Pill() override;

    // What the floating capsule draws.
    Model model;

    void show(State state, std::optional<Clock::Duration> hideAfter = std::nullopt,
              std::function<void()> onTap = {}) override;
    void hide() override;
    void setLevel(float level) override;
    void showCancelled() override;
    void showFailure(const QString &what, const std::exception &error) override;
    void showNothingHeard() override;
    void showInserted() override;

    NotchIndicator &notch() override { return *m_notch; }
    std::optional<QRectF> pillFrame() const override { return m_pillFrame; }

    // The capsule, once a status first floated.
    FloatingCapsule *capsule() const { return m_capsule.get(); }
    // The hide time of the status on screen; none: it stays until replaced or hidden.
    std::optional<Clock::Duration> hideAfter() const { return m_hideAfter; }
    bool hasTapAction() const { return bool(m_onTap); }

    // The notch form of a status; none for problems and notices.
    static std::optional<NotchMode> notchMode(const State &state);

private:
    void scheduleHide();
    void cancelHide();
    void hovered(bool on);
    void click();
    void makePanel();
    void resize();
    void savePosition();
    // Takes the capsule off screen; a hover it had is over, without the leave's restart.
    void orderOutCapsule();

    Desktop &m_desktop;
    Clock &m_clock;
    FrameTicker &m_ticker;
    Notifications &m_notifications;
    std::optional<ScreenSpace> m_space;
    CursorStack &m_cursors;
    std::unique_ptr<NotchIndicator> m_notch;
    std::unique_ptr<FloatingCapsule> m_capsule;
    Clock::TimerId m_hideTimer = 0;
    std::optional<Clock::Duration> m_hideAfter;
    std::function<void()> m_onTap;
    std::optional<QRectF> m_pillFrame;
    bool m_cursorPushed = false;
};
