#include "Tavlo/UI/Controls/HoverFade.h"

#include <algorithm>

HoverFade::HoverFade(FrameTicker &ticker, QObject *parent) : QObject(parent), m_ticker(ticker) {}

void HoverFade::setTarget(bool hovered) {
    if (hovered == m_target)
        return;
    m_from = value();
    m_progress = 0;
    m_target = hovered;
    if (!m_frames) {
        m_lastTime = m_ticker.now();
        m_frames = m_ticker.subscribe([this](double t) { frame(t); });
    }
}

double HoverFade::value() const {
    // ease-out (quadratic): fast at first, settling at the end, whichever way it goes
    const double p = m_progress;
    const double eased = 1 - (1 - p) * (1 - p);
    const double goal = m_target ? 1.0 : 0.0;
    return p >= 1 ? goal : m_from + (goal - m_from) * eased;
}

void HoverFade::frame(double t) {
    const double step = std::max(0.0, t - m_lastTime) / Clock::toSeconds(duration);
    m_lastTime = t;
    m_progress = std::min(1.0, m_progress + step);
    if (m_progress >= 1)
        m_frames.reset();
    emit changed();
}
