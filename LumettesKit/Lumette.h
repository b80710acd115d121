#pragma once

#include "Base/FrameTicker.h"
#include "LumettesKit/Geometry/OrbPresets.h"

#include <QWidget>

#include <optional>

// Freezes every orb in the subtree of `widget` (itself included) at time t, or lifts the freeze
// with nothing. An orb uses the value of its nearest ancestor that has one.
void orbFrozenTime(QWidget *widget, std::optional<double> t);

// The frozen time an orb at `widget` draws at: the nearest value on it or an ancestor.
std::optional<double> orbFrozenTimeAt(const QWidget *widget);

// The animated orb: one state at one base size and theme, drawn in a square of `displaySize`
// (the base size when absent), centred in the widget. It keeps a frame subscription only while
// it is visible and animating; a frozen, paused or reduce-motion orb paints one still frame.
class Lumette : public QWidget {
    Q_OBJECT
public:
    Lumette(OrbState state, OrbSize size, OrbTheme theme, double speed, bool paused, std::optional<double> displaySize,
            FrameTicker &ticker, QWidget *parent = nullptr);
    ~Lumette() override;

    // The system's reduce-motion setting for every orb of the process; default off. It applies at
    // each orb's next paint.
    static void setReduceMotion(bool on);
    static bool reduceMotion();

    OrbState state() const { return m_state; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Whether the orb currently holds a frame subscription.
    bool isSubscribed() const { return bool(m_subscription); }
    // The time of the last paint.
    double lastDrawTime() const { return m_lastDrawTime; }
    bool isDarkAppearance() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool animating() const;
    void updateSubscription();
    double side() const;

    OrbState m_state;
    OrbSize m_size;
    OrbTheme m_theme;
    double m_speed;
    bool m_paused;
    std::optional<double> m_displaySize;
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_subscription;
    std::optional<double> m_frameTime;
    double m_lastDrawTime = 0;
};
