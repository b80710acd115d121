#include "Base/FrameTicker.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr double frameSeconds = 1.0 / 60.0;
// ManualClock's wall origin, 2026-01-01 12:00 UTC, in seconds since 2001-01-01 00:00 UTC
constexpr double manualOrigin = 788961600.0;

TEST(FrameTicker, SubscribersShareOneTimePerFrameOnTheReferenceEpoch) {
    ManualClock clock;
    clock.advanceSeconds(2.5); // the ticker's time base starts from the clock's wall time
    FrameTicker ticker(clock);
    EXPECT_DOUBLE_EQ(ticker.now(), manualOrigin + 2.5);

    std::vector<double> first, second;
    auto a = ticker.subscribe([&](double t) { first.push_back(t); });
    auto b = ticker.subscribe([&](double t) { second.push_back(t); });
    clock.advance(FrameTicker::period * 6);

    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first, second);
    EXPECT_NEAR(first.front(), manualOrigin + 2.5 + frameSeconds, 1e-6);
    for (std::size_t i = 1; i < first.size(); ++i)
        EXPECT_NEAR(first[i] - first[i - 1], frameSeconds, 1e-6);
}

TEST(FrameTicker, CallsSubscribersInSubscriptionOrder) {
    ManualClock clock;
    FrameTicker ticker(clock);
    std::vector<int> calls;
    auto a = ticker.subscribe([&](double) { calls.push_back(1); });
    auto b = ticker.subscribe([&](double) { calls.push_back(2); });
    auto c = ticker.subscribe([&](double) { calls.push_back(3); });
    b.setActive(false);
    b.setActive(true); // reactivating keeps the original place
    clock.advance(FrameTicker::period);
    EXPECT_EQ(calls, (std::vector{1, 2, 3}));
}

TEST(FrameTicker, IdleTickerLeavesNoTimerPending) {
    ManualClock clock;
    FrameTicker ticker(clock);
    int frames = 0;
    EXPECT_EQ(clock.pendingTimers(), 0u);

    auto a = ticker.subscribe([&](double) { ++frames; });
    auto b = ticker.subscribe([&](double) { ++frames; });
    EXPECT_EQ(clock.pendingTimers(), 1u);
    a.setActive(false);
    EXPECT_EQ(clock.pendingTimers(), 1u);
    b.setActive(false);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceSeconds(1);
    EXPECT_EQ(frames, 0);

    b.setActive(true); // reactivation resumes
    clock.advance(FrameTicker::period * 3);
    EXPECT_EQ(frames, 3);

    b = FrameTicker::Subscription(); // destroyed while active
    EXPECT_EQ(clock.pendingTimers(), 0u);
    {
        auto c = ticker.subscribe([&](double) { ++frames; });
        EXPECT_EQ(clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    a.setActive(true);
    a.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_FALSE(a.isActive());
    a.setActive(true); // a reset handle does nothing
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FrameTicker, StopsWhenTheLastSubscriberDeactivatesInsideItsFrame) {
    ManualClock clock;
    FrameTicker ticker(clock);
    int frames = 0;
    FrameTicker::Subscription sub;
    sub = ticker.subscribe([&](double) {
        if (++frames == 3)
            sub.setActive(false);
    });
    clock.advanceSeconds(1);
    EXPECT_EQ(frames, 3);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FrameTicker, SubscriptionsDestroyedInsideCallbacksAreSafe) {
    ManualClock clock;
    FrameTicker ticker(clock);
    std::vector<int> calls;
    std::optional<FrameTicker::Subscription> own, other, last;
    own = ticker.subscribe([&](double) {
        calls.push_back(1);
        own.reset(); // destroys the very callback that is running
        other.reset();
    });
    other = ticker.subscribe([&](double) { calls.push_back(2); });
    last = ticker.subscribe([&](double) { calls.push_back(3); });

    clock.advance(FrameTicker::period);
    EXPECT_EQ(calls, (std::vector{1, 3})); // the removed one is skipped in the same frame
    clock.advance(FrameTicker::period);
    EXPECT_EQ(calls, (std::vector{1, 3, 3}));
    last.reset();
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(FrameTicker, SubscriberAddedInsideAFrameStartsWithTheNextFrame) {
    ManualClock clock;
    FrameTicker ticker(clock);
    std::vector<int> calls;
    FrameTicker::Subscription first, added;
    first = ticker.subscribe([&](double) {
        calls.push_back(1);
        if (!added)
            added = ticker.subscribe([&](double) { calls.push_back(2); });
        first.setActive(false);
    });
    clock.advance(FrameTicker::period);
    EXPECT_EQ(calls, (std::vector{1}));
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(FrameTicker::period);
    EXPECT_EQ(calls, (std::vector{1, 2}));
}

// A clock whose timers can fire late, as a real one does when the main thread was busy: stall()
// moves time on without firing anything; the overdue timers fire on the next advance.
class StallingClock final : public Clock {
public:
    Duration now() const override { return m_inner.now() + m_stalled; }
    QDateTime wallNow() const override { return m_inner.wallNow(); }
    TimerId schedule(Duration delay, std::function<void()> action) override {
        return m_inner.schedule(delay, std::move(action));
    }
    void cancel(TimerId id) override { m_inner.cancel(id); }

    void stall(Duration d) { m_stalled += d; }
    void advance(Duration d) { m_inner.advance(d); }

private:
    ManualClock m_inner;
    Duration m_stalled{0};
};

TEST(FrameTicker, StallGivesOneLateFrameNotABurst) {
    StallingClock clock;
    FrameTicker ticker(clock);
    std::vector<double> times;
    auto sub = ticker.subscribe([&](double t) { times.push_back(t); });
    clock.advance(FrameTicker::period * 3);
    ASSERT_EQ(times.size(), 3u);

    clock.stall(Clock::seconds(0.505));
    clock.advance(FrameTicker::period); // the overdue frame fires, half a second late
    ASSERT_EQ(times.size(), 4u);
    EXPECT_NEAR(times[3] - times[2], frameSeconds + 0.505, 1e-6);

    // then the old cadence again, within one period of the late frame
    clock.advance(FrameTicker::period);
    ASSERT_EQ(times.size(), 5u);
    EXPECT_GT(times[4] - times[3], 0.0);
    EXPECT_LE(times[4] - times[3], frameSeconds + 1e-6);
    clock.advance(FrameTicker::period * 6);
    EXPECT_EQ(times.size(), 11u);
}

TEST(FrameTicker, OutlivedSubscriptionIsHarmless) {
    ManualClock clock;
    FrameTicker::Subscription sub;
    {
        FrameTicker ticker(clock);
        sub = ticker.subscribe([](double) {});
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    sub.setActive(false);
    sub.setActive(true);
    EXPECT_FALSE(sub.isActive());
    sub.reset();
}

} // namespace
