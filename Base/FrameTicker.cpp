#include "Base/FrameTicker.h"

FrameTicker::Subscription &FrameTicker::Subscription::operator=(Subscription &&other) noexcept {
    if (this != &other) {
        reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void FrameTicker::Subscription::setActive(bool active) {
    if (m_entry && m_entry->ticker)
        m_entry->ticker->setActive(*m_entry, active);
}

bool FrameTicker::Subscription::isActive() const { return m_entry && m_entry->ticker && m_entry->active; }

void FrameTicker::Subscription::reset() {
    if (!m_entry)
        return;
    // The entry may be the one running right now: keep it alive until this frame has finished
    // with it (the frame holds its own reference).
    auto entry = std::move(m_entry);
    if (entry->ticker)
        entry->ticker->remove(*entry);
}

FrameTicker::FrameTicker(Clock &clock)
    : m_clock(clock), m_origin(clock.now()),
      m_originTime(double(clock.wallNow().toMSecsSinceEpoch()) / 1000.0 - referenceEpoch) {}

FrameTicker::~FrameTicker() {
    if (m_timer)
        m_clock.cancel(m_timer);
    for (auto &[id, entry] : m_entries)
        entry->ticker = nullptr;
}

FrameTicker::Subscription FrameTicker::subscribe(std::function<void(double)> onFrame) {
    auto entry = std::make_shared<Entry>();
    entry->ticker = this;
    entry->id = ++m_lastId;
    entry->onFrame = std::move(onFrame);
    m_entries.emplace(entry->id, entry);
    ++m_activeCount;
    startIfNeeded();
    return Subscription(std::move(entry));
}

double FrameTicker::now() const { return m_originTime + Clock::toSeconds(m_clock.now() - m_origin); }

void FrameTicker::setActive(Entry &entry, bool active) {
    if (entry.active == active)
        return;
    entry.active = active;
    if (active) {
        ++m_activeCount;
        startIfNeeded();
    } else {
        --m_activeCount;
        stopIfIdle();
    }
}

void FrameTicker::remove(Entry &entry) {
    if (entry.active)
        --m_activeCount;
    entry.active = false;
    entry.ticker = nullptr;
    m_entries.erase(entry.id);
    stopIfIdle();
}

void FrameTicker::startIfNeeded() {
    // During a frame the next one is scheduled when the frame ends.
    if (m_timer || m_inFrame || m_activeCount == 0)
        return;
    m_deadline = m_clock.now() + period;
    m_timer = m_clock.schedule(period, [this] { frame(); });
}

void FrameTicker::stopIfIdle() {
    if (m_activeCount == 0 && m_timer) {
        m_clock.cancel(m_timer);
        m_timer = 0;
    }
}

void FrameTicker::frame() {
    m_timer = 0;
    m_inFrame = true;
    const double t = now();
    m_frameEntries.clear();
    for (const auto &[id, entry] : m_entries) {
        if (entry->active)
            m_frameEntries.push_back(entry);
    }
    for (const auto &entry : m_frameEntries) {
        // a subscriber may have deactivated or removed another one earlier in this frame
        if (entry->ticker && entry->active)
            entry->onFrame(t);
    }
    m_frameEntries.clear();
    m_inFrame = false;
    if (m_activeCount == 0)
        return;

    // Stay on the frame grid; frames missed during a stall are dropped, not caught up in a burst.
    const Clock::Duration current = m_clock.now();
    m_deadline += period;
    if (m_deadline <= current)
        m_deadline += period * ((current - m_deadline) / period + 1);
    m_timer = m_clock.schedule(m_deadline - current, [this] { frame(); });
}
