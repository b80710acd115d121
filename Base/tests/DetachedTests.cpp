#include "Base/Detached.h"

#include "Testing/ManualClock.h"

#include <QObject>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// `held` stands for what the frame owns: its count shows whether the frame is still there.
QCoro::Task<int> answerAfter(Clock &clock, std::shared_ptr<int> held, std::vector<std::string> &log) {
    co_await clock.sleep(1s);
    log.push_back("task");
    co_return *held;
}

QCoro::Task<> failAfter(Clock &clock, std::function<void()> fail) {
    co_await clock.sleep(1s);
    fail();
}

class Detail final : public UserFacingError {
public:
    QString description() const override { return u"Tavlo couldn't sign you in."_s; }
    QString detail() const override { return u"keyring locked"_s; }
};

struct LogLines {
    QStringList lines;
    LogLines() {
        Diagnostics::setSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { Diagnostics::setSink({}); }
};

} // namespace

TEST(Detached, RunsTheTaskToItsEndAndThenFreesItsFrame) {
    ManualClock clock;
    std::vector<std::string> log;
    const auto held = std::make_shared<int>(7);
    startDetached(answerAfter(clock, held, log));
    EXPECT_EQ(held.use_count(), 2); // suspended in its sleep, nobody holding its task

    clock.advance(1s);
    EXPECT_EQ(log, (std::vector<std::string>{"task"}));
    EXPECT_EQ(held.use_count(), 1);
}

TEST(Detached, HandsTheResultOnOnlyWhileTheContextLivesAndRunsTheTaskOnEitherWay) {
    const struct {
        const char *name;
        bool contextGoesFirst;
        std::vector<std::string> log;
    } rows[] = {
        {"context alive", false, {"task", "then=7"}},
        {"context gone before the end", true, {"task"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        std::vector<std::string> log;
        const auto held = std::make_shared<int>(7);
        auto context = std::make_unique<QObject>();
        startDetached(answerAfter(clock, held, log), context.get(),
                      [&log](int value) { log.push_back("then=" + std::to_string(value)); });
        if (row.contextGoesFirst)
            context.reset();

        clock.advance(1s);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(held.use_count(), 1);
    }
}

TEST(Detached, WritesHowATaskFailedToTheLog) {
    const struct {
        const char *name;
        std::function<void()> fail;
        QString line;
    } rows[] = {
        {"standard exception", [] { throw std::runtime_error("backend down"); },
         u"A task nobody awaited failed: backend down"_s},
        {"user-facing error, by its detail", [] { throw Detail(); }, u"A task nobody awaited failed: keyring locked"_s},
        {"anything else", [] { throw 42; }, u"A task nobody awaited failed with an unknown exception"_s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ManualClock clock;
        LogLines log;
        startDetached(failAfter(clock, row.fail));
        EXPECT_TRUE(log.lines.isEmpty());
        clock.advance(1s);
        EXPECT_EQ(log.lines, QStringList{row.line});
    }
}
