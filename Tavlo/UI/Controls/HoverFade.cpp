#include "Tavlo/UI/Controls/HoverFade.h"

#include <algorithm>

HoverFade::HoverFade(FrameTicker &ticker, QObject *parent) : QObject(parent), m_ticker(ticker) {}

void HoverFade::setTarget(bool hovered) {
    if (hovered == m_target)
        return;
    m_target = hovered;
    if (!m_frames) {
        m_lastTime = m_ticker.now();
        m_frames = m_ticker.subscribe([this](double t) { frame(t); });
    }
}

double HoverFade::value() const {
    // ease-out (quadratic): fast at first, settling at the end
    const double p = m_progress;
    return 1 - (1 - p) * (1 - p);
}

void HoverFade::frame(double t) {
    const double step = std::max(0.0, t - m_lastTime) / duration;
    m_lastTime = t;
    const double goal = m_target ? 1.0 : 0.0;
    m_progress = m_target ? std::min(goal, m_progress + step) : std::max(goal, m_progress - step);
    if (m_progress == goal)
        m_frames.reset();
    emit changed();
}
