#include "Base/Deadline.h"

#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A peer that answers after `seconds` on the clock.
QCoro::Task<int> answerAfter(Clock &clock, double seconds, int value, bool *finished) {
    if (seconds > 0)
        co_await clock.sleep(Clock::seconds(seconds));
    *finished = true;
    co_return value;
}

QCoro::Task<int> failAfter(Clock &clock, double seconds) {
    co_await clock.sleep(Clock::seconds(seconds));
    throw std::runtime_error("peer gone");
}

TEST(DeadlineTest, GivesTheAnswerThatComesInTimeAndNoneAfterTheLimit) {
    struct Row {
        const char *name;
        double answerAfter;
        double limit;
        std::optional<int> expected;
    };
    const Row rows[] = {
        {"in time", 0.5, 1.0, 7},
        {"at once", 0.0, 1.0, 7},
        {"too late", 2.0, 1.0, std::nullopt},
        {"never within a long wait", 60.0, 3.0, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        bool finished = false;
        auto started = Testing::start(
            withDeadline(clock, Clock::seconds(row.limit), answerAfter(clock, row.answerAfter, 7, &finished)));
        clock.advanceSeconds(std::min(row.answerAfter, row.limit));
        ASSERT_TRUE(started.done()) << "resumed at the answer or at the limit, whichever came first";
        EXPECT_EQ(started.result(), row.expected);
        // the peer's call runs on to its end; nothing of ours is waiting on the clock any more
        clock.advanceSeconds(row.answerAfter);
        EXPECT_TRUE(finished);
        EXPECT_EQ(clock.pendingTimers(), 0U);
    }
}

// A call to another program may still be out when the clock of its deadline goes (a test's
// clock at the end of a case): its answer then touches nothing of that clock.
TEST(DeadlineTest, AnAnswerAfterItsClockWentTouchesNothingOfIt) {
    ManualClock peer;
    auto clock = std::make_unique<ManualClock>();
    bool finished = false;
    auto started = Testing::start(withDeadline(*clock, Clock::seconds(5), answerAfter(peer, 1, 7, &finished)));
    clock.reset();
    peer.advanceSeconds(1);
    EXPECT_TRUE(finished);
    ASSERT_TRUE(started.done());
    EXPECT_EQ(started.result(), 7);
}

TEST(DeadlineTest, PassesOnAFailureInTimeAndDropsOneAfterTheLimit) {
    ManualClock clock;
    auto inTime = Testing::start(withDeadline(clock, Clock::seconds(1), failAfter(clock, 0.5)));
    auto late = Testing::start(withDeadline(clock, Clock::seconds(1), failAfter(clock, 2)));
    clock.advanceSeconds(3);
    ASSERT_TRUE(inTime.done());
    EXPECT_THROW(inTime.result(), std::runtime_error);
    ASSERT_TRUE(late.done());
    EXPECT_EQ(late.result(), std::nullopt);
}

} // namespace
