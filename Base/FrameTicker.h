#pragma once

#include "Base/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The one frame source of every animated view. While at least one subscription is active it fires
// about every 1/60 s on the Clock, handing every active subscriber the same frame time; with none
// active no timer is pending, so an idle process is never woken for a frame.
//
// Frame times are seconds since 2001-01-01 00:00:00 UTC (the epoch the animations are written
// against), read once from the wall clock and then advanced by the monotonic clock: the wall clock
// has whole milliseconds only and may step, and either would make springs jitter.
class FrameTicker {
    struct Entry;

public:
    static constexpr Clock::Duration period = Clock::Duration(16'666'667); // 1/60 s
    // 2001-01-01 00:00:00 UTC in seconds since the Unix epoch.
    static constexpr double referenceEpoch = 978307200.0;

    // Handle of one subscriber. Destroying it unsubscribes, also from inside a frame callback.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription &&other) noexcept : m_entry(std::move(other.m_entry)) {}
        Subscription &operator=(Subscription &&other) noexcept;
        Subscription(const Subscription &) = delete;
        Subscription &operator=(const Subscription &) = delete;

        // An inactive subscriber is skipped; when no subscriber is active the ticker stops.
        void setActive(bool active);
        bool isActive() const;
        // Unsubscribes now (the same as destroying the handle).
        void reset();
        explicit operator bool() const { return m_entry != nullptr; }

    private:
        friend class FrameTicker;
        explicit Subscription(std::shared_ptr<Entry> entry) : m_entry(std::move(entry)) {}
        std::shared_ptr<Entry> m_entry;
    };

    explicit FrameTicker(Clock &clock);
    ~FrameTicker();
    FrameTicker(const FrameTicker &) = delete;
    FrameTicker &operator=(const FrameTicker &) = delete;

    // Subscribers are called in the order they subscribed. A new subscription starts active.
    [[nodiscard]] Subscription subscribe(std::function<void(double t)> onFrame);

    // The current time on the frame time base.
    double now() const;

    Clock &clock() const { return m_clock; }

private:
    struct Entry {
        FrameTicker *ticker = nullptr;
        std::uint64_t id = 0;
        bool active = true;
        std::function<void(double)> onFrame;
    };

    void setActive(Entry &entry, bool active);
    void remove(Entry &entry);
    void startIfNeeded();
    void stopIfIdle();
    void frame();

    Clock &m_clock;
    Clock::Duration m_origin;
    double m_originTime;
    std::uint64_t m_lastId = 0;
    std::map<std::uint64_t, std::shared_ptr<Entry>> m_entries;
    std::size_t m_activeCount = 0;
    Clock::TimerId m_timer = 0;
    Clock::Duration m_deadline{0};
    bool m_inFrame = false;
    // reused by every frame, so a frame allocates nothing once warm
    std::vector<std::shared_ptr<Entry>> m_frameEntries;
};
