#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "Base/Lifetime.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(ManualClock, FiresTimersInDueOrderAtTheirDueTime) {
    ManualClock clock;
    std::vector<std::pair<int, Clock::Duration>> fired;
    clock.schedule(Clock::seconds(0.3), [&] { fired.push_back({3, clock.now()}); });
    clock.schedule(Clock::seconds(0.1), [&] { fired.push_back({1, clock.now()}); });
    clock.schedule(Clock::seconds(0.3), [&] { fired.push_back({4, clock.now()}); });
    const auto cancelled = clock.schedule(Clock::seconds(0.2), [&] { fired.push_back({2, clock.now()}); });
    clock.cancel(cancelled);

    clock.advanceSeconds(0.29);
    ASSERT_EQ(fired.size(), 1u);
    clock.advanceSeconds(0.01);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[1], (std::pair{3, Clock::seconds(0.3)}));
    EXPECT_EQ(fired[2].first, 4);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(ManualClock, FiresTimersScheduledByTimersWithinTheSameAdvance) {
    ManualClock clock;
    int chain = 0;
    std::function<void()> again = [&] {
        if (++chain < 5)
            clock.schedule(Clock::seconds(0.1), again);
    };
    clock.schedule(Clock::seconds(0.1), again);
    clock.advanceSeconds(0.45);
    EXPECT_EQ(chain, 4);
    EXPECT_EQ(clock.now(), Clock::seconds(0.45));
}

TEST(ScheduledTimer, CancelsOnRestartAndDestruction) {
    ManualClock clock;
    int fired = 0;
    {
        ScheduledTimer timer;
        timer.start(clock, 1s, [&] { fired += 1; });
        timer.start(clock, 2s, [&] { fired += 10; });
        clock.advance(1500ms);
        EXPECT_EQ(fired, 0);
        EXPECT_TRUE(timer.isActive());
    }
    clock.advance(5s);
    EXPECT_EQ(fired, 0);
}

// A manual clock whose timers scheduled with the given delays fire late by `lateBy`, as a busy
// main loop delivers them.
class LateClock final : public Clock {
public:
    Duration now() const override { return inner.now(); }
    QDateTime wallNow() const override { return inner.wallNow(); }
    TimerId schedule(Duration delay, std::function<void()> action) override {
        const bool late = lateAt && inner.now() + delay == *lateAt;
        return inner.schedule(late ? delay + lateBy : delay, std::move(action));
    }
    void cancel(TimerId id) override { inner.cancel(id); }

    ManualClock inner;
    std::optional<Duration> lateAt;
    Duration lateBy{0};
};

struct LateCase {
    const char *name;
    double lateAt; // due time that fires late; 0: none
    double lateBy;
    std::vector<double> fires; // expected within the first 8.9 s
};

class RepeatingTimerTimes : public ::testing::TestWithParam<LateCase> {};

TEST_P(RepeatingTimerTimes, FiresEveryPeriodCountedFromTheDueTimes) {
    const LateCase &c = GetParam();
    LateClock clock;
    if (c.lateAt > 0)
        clock.lateAt = Clock::seconds(c.lateAt);
    clock.lateBy = Clock::seconds(c.lateBy);
    std::vector<double> fires;
    RepeatingTimer timer;
    timer.start(clock, 2s, [&] { fires.push_back(Clock::toSeconds(clock.now())); });
    clock.inner.advanceSeconds(8.9);
    EXPECT_EQ(fires, c.fires);
    EXPECT_TRUE(timer.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Lateness, RepeatingTimerTimes,
    ::testing::Values(LateCase{"OnTime", 0, 0, {2, 4, 6, 8}}, LateCase{"OneFireLate", 4, 0.5, {2, 4.5, 6, 8}},
                      // so late that the next due time went by too: no burst, on to the next one ahead
                      LateCase{"LatePastTheNext", 4, 2.5, {2, 6.5, 8}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(RepeatingTimer, ItsActionMayCancelRestartOrDestroyIt) {
    ManualClock clock;
    std::vector<double> fires;
    auto at = [&](std::vector<double> &into) { into.push_back(Clock::toSeconds(clock.now())); };

    RepeatingTimer cancelling;
    cancelling.start(clock, 1s, [&] {
        at(fires);
        if (fires.size() == 2)
            cancelling.cancel();
    });
    clock.advanceSeconds(5);
    EXPECT_EQ(fires, (std::vector<double>{1, 2}));
    EXPECT_FALSE(cancelling.isActive());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    std::vector<double> restarted;
    RepeatingTimer restarting;
    restarting.start(clock, 1s, [&] {
        at(restarted);
        restarting.start(clock, 3s, [&] { at(restarted); }); // replaces the running action
    });
    clock.advanceSeconds(8); // now 13
    EXPECT_EQ(restarted, (std::vector<double>{6, 9, 12}));
    restarting.cancel();

    auto owned = std::make_unique<RepeatingTimer>();
    int ownedFires = 0;
    owned->start(clock, 1s, [&] {
        ++ownedFires;
        owned.reset();
    });
    clock.advanceSeconds(3);
    EXPECT_EQ(ownedFires, 1);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(RepeatingTimer, DestroyedBeforeItsFirstFireLeavesNoTimer) {
    ManualClock clock;
    int fired = 0;
    {
        RepeatingTimer timer;
        timer.start(clock, 2s, [&] { ++fired; });
        EXPECT_EQ(clock.pendingTimers(), 1u);
    }
    EXPECT_EQ(clock.pendingTimers(), 0u);
    clock.advanceSeconds(10);
    EXPECT_EQ(fired, 0);

    RepeatingTimer never;
    never.start(clock, 0s, [&] { ++fired; });
    EXPECT_FALSE(never.isActive());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

QCoro::Task<int> sleepThenAnswer(Clock &clock) {
    co_await clock.sleep(Clock::seconds(0.4));
    co_return 42;
}

TEST(Clock, SleepResumesInVirtualTime) {
    ManualClock clock;
    auto started = Testing::start(sleepThenAnswer(clock));
    EXPECT_FALSE(started.done());
    clock.advanceSeconds(0.39);
    EXPECT_FALSE(started.done());
    clock.advanceSeconds(0.01);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), 42);
}

TEST(Clock, SystemClockSleepsForReal) { EXPECT_EQ(Testing::runTask(sleepThenAnswer(Clock::system())), 42); }

// The way a holder's coroutine uses a held sleep: it answers whether it woke with its holder
// still there.
QCoro::Task<bool> heldSleep(HeldWaits &waits, Lifetime::Watch alive, Clock::Duration delay) {
    co_await waits.sleep(delay);
    co_return bool(alive);
}

TEST(HeldWaits, SleepsResumeWhenDueOrAllAtOnceWhenTheHolderGoes) {
    ManualClock clock;
    auto lifetime = std::make_unique<Lifetime>();
    auto waits = std::make_unique<HeldWaits>(clock);
    auto shortOne = Testing::start(heldSleep(*waits, lifetime->watch(), Clock::seconds(1)));
    auto longOne = Testing::start(heldSleep(*waits, lifetime->watch(), Clock::seconds(2)));
    auto sameLength = Testing::start(heldSleep(*waits, lifetime->watch(), Clock::seconds(2)));
    clock.advanceSeconds(0.99);
    EXPECT_FALSE(shortOne.done());
    clock.advanceSeconds(0.01);
    ASSERT_TRUE(shortOne.done());
    EXPECT_TRUE(shortOne.result()) << "woke when due, its holder still there";
    EXPECT_FALSE(longOne.done());

    // the holder goes as an object does: its Lifetime ends first, then its members
    lifetime->end();
    waits.reset();
    ASSERT_TRUE(longOne.done());
    ASSERT_TRUE(sameLength.done());
    EXPECT_FALSE(longOne.result());
    EXPECT_FALSE(sameLength.result());
    EXPECT_EQ(clock.pendingTimers(), 0u) << "no timer is left to resume a finished coroutine";
    clock.advanceSeconds(5); // nothing fires into a freed frame
}

// A wait of another kind, as a call to another program is held: its answer ends it, or the holder.
struct Answerable {
    explicit Answerable(HeldWaits &w) : waits(w) {}
    HeldWaits &waits;
    std::optional<HeldWaits::Id> id;
    std::coroutine_handle<> handle;
    int dropped = 0;
};

// (through a pointer: QCoro awaits a copy of what it is given)
struct AwaitAnswer {
    Answerable *wait;
    bool await_ready() const noexcept { return wait->waits.ended(); }
    void await_suspend(std::coroutine_handle<> h) {
        Answerable *const w = wait;
        w->handle = h;
        w->id = w->waits.hold(h, [w] { ++w->dropped; });
    }
    void await_resume() const noexcept {}
};

QCoro::Task<> heldAnswer(Answerable &wait) { co_await AwaitAnswer{&wait}; }

TEST(HeldWaits, AWaitEndsByItselfOrWithItsHolderAndNoneBegunAfterTheEndSuspends) {
    ManualClock clock;
    HeldWaits waits(clock);
    Answerable answered{waits};
    Answerable unanswered{waits};
    auto first = Testing::start(heldAnswer(answered));
    auto second = Testing::start(heldAnswer(unanswered));
    ASSERT_TRUE(answered.id && unanswered.id);
    ASSERT_TRUE(waits.release(*answered.id));
    EXPECT_FALSE(waits.release(*answered.id)) << "released once";
    EXPECT_FALSE(first.done()) << "resuming a released wait is its caller's";
    answered.handle.resume(); // as its answer would
    EXPECT_TRUE(first.done());
    EXPECT_FALSE(second.done());

    waits.end();
    EXPECT_TRUE(second.done());
    EXPECT_EQ(unanswered.dropped, 1);
    EXPECT_EQ(answered.dropped, 0) << "a released wait is no longer the holder's";
    EXPECT_FALSE(waits.release(*unanswered.id));

    Answerable late{waits};
    auto third = Testing::start(heldAnswer(late));
    EXPECT_TRUE(third.done());
    EXPECT_FALSE(late.id) << "never held";
    auto sleeper = Testing::start(heldSleep(waits, Lifetime().watch(), Clock::seconds(1)));
    EXPECT_TRUE(sleeper.done());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(Clock, SecondsAreExact) {
    EXPECT_EQ(Clock::seconds(0.15).count(), 150'000'000);
    EXPECT_EQ(Clock::seconds(0.3) + Clock::seconds(0.1), Clock::seconds(0.4));
}

enum class Colour { red, green };
} // namespace

template <> struct EnumTable<Colour> {
    static constexpr std::array cases{std::pair{Colour::red, u"red"}, std::pair{Colour::green, u"green"}};
};

namespace {
TEST(EnumTable, ConvertsExactRawStrings) {
    EXPECT_EQ(toString(Colour::green), QStringLiteral("green"));
    EXPECT_EQ(fromString<Colour>(u"red"), Colour::red);
    EXPECT_EQ(fromString<Colour>(u"Red"), std::nullopt);
    EXPECT_EQ(fromString<Colour>(u""), std::nullopt);
    constexpr auto all = allCases<Colour>();
    static_assert(all.size() == 2 && all[0] == Colour::red);
}
} // namespace
