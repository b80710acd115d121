#pragma once

#include "Base/Clock.h"
#include "Base/FrameTicker.h"

#include <QObject>

// The hover highlight's strength: each change of the target eases out from the value on screen
// to the target (1 or 0) in 0.15 s on the frame ticker, which it holds only while the value moves.
class HoverFade : public QObject {
    Q_OBJECT

public:
    static constexpr Clock::Duration duration = Clock::milliseconds(150);

    explicit HoverFade(FrameTicker &ticker, QObject *parent = nullptr);

    // Fades towards 1 (hovered) or 0. Setting the target it already has changes nothing.
    void setTarget(bool hovered);
    bool target() const { return m_target; }
    // Eased strength in [0, 1].
    double value() const;
    bool isRunning() const { return bool(m_frames); }

    // One frame at time `t` on the ticker's time base; public for the benchmark.
    void frame(double t);

signals:
    void changed();

private:
    FrameTicker &m_ticker;
    bool m_target = false;
    double m_from = 0;     // the value on screen when the target last changed
    double m_progress = 1; // linear through the present change, 0..1
    double m_lastTime = 0;
    FrameTicker::Subscription m_frames;
};
