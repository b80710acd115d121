#include "Base/SharedTask.h"

#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QCoro::Task<int> answerAfter(Clock &clock, double seconds, int value) {
    co_await clock.sleep(Clock::seconds(seconds));
    co_return value;
}

QCoro::Task<int> failAfter(Clock &clock, double seconds) {
    co_await clock.sleep(Clock::seconds(seconds));
    throw std::runtime_error("backend down");
}

QCoro::Task<> stepAfter(Clock &clock, double seconds, std::vector<std::string> &log) {
    co_await clock.sleep(Clock::seconds(seconds));
    log.push_back("task");
}

// Takes the task by reference, so that the waiter holds no copy of its own.
QCoro::Task<> await(const SharedTask<int> &task, std::string name, std::vector<std::string> &log) {
    try {
        const int value = co_await task;
        log.push_back(name + "=" + std::to_string(value));
    } catch (const std::runtime_error &error) {
        log.push_back(name + "!" + error.what());
    }
}

QCoro::Task<> awaitVoid(const SharedTask<void> &task, std::string name, std::vector<std::string> &log) {
    co_await task;
    log.push_back(name);
}

} // namespace

TEST(SharedTask, EveryWaiterGetsTheValueInTheOrderTheyBeganWaiting) {
    ManualClock clock;
    std::vector<std::string> log;
    SharedTask<int> task(answerAfter(clock, 1, 7));
    await(task, "first", log);
    await(task, "second", log);
    clock.advanceSeconds(0.5);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(task.isDone());

    clock.advanceSeconds(0.5);
    EXPECT_TRUE(task.isDone());
    EXPECT_FALSE(task.failed());
    EXPECT_EQ(log, (std::vector<std::string>{"first=7", "second=7"}));

    await(task, "late", log); // after the end: at once, same value
    EXPECT_EQ(log.back(), "late=7");
    EXPECT_EQ(log.size(), 3u);
}

TEST(SharedTask, AnExceptionReachesEveryWaiter) {
    ManualClock clock;
    std::vector<std::string> log;
    SharedTask<int> task(failAfter(clock, 1));
    await(task, "a", log);
    await(task, "b", log);
    clock.advanceSeconds(1);
    await(task, "c", log);
    EXPECT_TRUE(task.failed());
    EXPECT_EQ(log, (std::vector<std::string>{"a!backend down", "b!backend down", "c!backend down"}));
}

TEST(SharedTask, WaitersResumeAfterTheLastCopyWasDropped) {
    ManualClock clock;
    std::vector<std::string> log;
    {
        std::optional<SharedTask<int>> task(answerAfter(clock, 2, 3));
        std::optional<SharedTask<int>> copy = task;
        await(*copy, "a", log);
        await(*task, "b", log);
    }
    clock.advanceSeconds(2);
    EXPECT_EQ(log, (std::vector<std::string>{"a=3", "b=3"}));

    // nobody waits and no copy is left: the task still runs to its end
    std::vector<std::string> steps;
    { SharedTask<void> alone(stepAfter(clock, 1, steps)); }
    clock.advanceSeconds(1);
    EXPECT_EQ(steps, std::vector<std::string>{"task"});
}

TEST(SharedTask, VoidTasksResumeTheirWaiters) {
    ManualClock clock;
    std::vector<std::string> log;
    SharedTask<void> task(stepAfter(clock, 1, log));
    awaitVoid(task, "a", log);
    awaitVoid(task, "b", log);
    clock.advanceSeconds(1);
    awaitVoid(task, "c", log);
    EXPECT_EQ(log, (std::vector<std::string>{"task", "a", "b", "c"}));
    EXPECT_TRUE(task.isDone());
}
