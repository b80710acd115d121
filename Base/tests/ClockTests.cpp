#include "Base/Clock.h"
#include "Base/EnumTable.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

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
