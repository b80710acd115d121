#include "Indicators/CursorStack.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

class RecordingBackend final : public CursorStack::Backend {
public:
    void apply(std::optional<Qt::CursorShape> shape) override {
        applied = shape;
        calls.push_back(shape);
    }
    std::optional<Qt::CursorShape> applied;
    std::vector<std::optional<Qt::CursorShape>> calls;
};

int pill = 0, panel = 0; // two owners

struct Step {
    enum Kind { push, pop, popAll } kind;
    const int *owner;
    Qt::CursorShape shape = Qt::ArrowCursor;
    std::optional<Qt::CursorShape> expectedTop;
};

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

class CursorStackOrders : public ::testing::TestWithParam<Scenario> {};

TEST_P(CursorStackOrders, AppliedCursorIsAlwaysTheTop) {
    RecordingBackend backend;
    CursorStack stack(backend);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step &step = GetParam().steps[i];
        SCOPED_TRACE(i);
        switch (step.kind) {
        case Step::push:
            stack.push(step.owner, step.shape);
            break;
        case Step::pop:
            stack.pop(step.owner);
            break;
        case Step::popAll:
            stack.popAll(step.owner);
            break;
        }
        EXPECT_EQ(stack.top(), step.expectedTop);
        EXPECT_EQ(backend.applied, step.expectedTop);
    }
    EXPECT_TRUE(stack.isEmpty());
    EXPECT_EQ(backend.applied, std::nullopt);
    // the backend hears of changes only
    for (std::size_t i = 1; i < backend.calls.size(); ++i)
        EXPECT_NE(backend.calls[i], backend.calls[i - 1]);
}

using S = Step;
const Scenario scenarios[] = {
    {"HoverPressReleaseLeave",
     {{S::push, &pill, Qt::OpenHandCursor, Qt::OpenHandCursor},
      {S::push, &pill, Qt::ClosedHandCursor, Qt::ClosedHandCursor},
      {S::pop, &pill, {}, Qt::OpenHandCursor},
      {S::pop, &pill, {}, std::nullopt}}},
    {"PressThenTheWindowLeaves",
     {{S::push, &panel, Qt::PointingHandCursor, Qt::PointingHandCursor},
      {S::push, &pill, Qt::OpenHandCursor, Qt::OpenHandCursor},
      {S::push, &pill, Qt::ClosedHandCursor, Qt::ClosedHandCursor},
      {S::popAll, &pill, {}, Qt::PointingHandCursor},
      {S::popAll, &pill, {}, Qt::PointingHandCursor}, // nothing left of it
      {S::pop, &panel, {}, std::nullopt}}},
    {"PopsOutOfOrder",
     {{S::push, &pill, Qt::OpenHandCursor, Qt::OpenHandCursor},
      {S::push, &panel, Qt::PointingHandCursor, Qt::PointingHandCursor},
      {S::pop, &pill, {}, Qt::PointingHandCursor}, // the pill's entry goes from under the panel's
      {S::push, &pill, Qt::ClosedHandCursor, Qt::ClosedHandCursor},
      {S::pop, &panel, {}, Qt::ClosedHandCursor},
      {S::pop, &panel, {}, Qt::ClosedHandCursor}, // an owner with nothing left pops nothing
      {S::pop, &pill, {}, std::nullopt}}},
    {"InterleavedPopAll",
     {{S::push, &pill, Qt::OpenHandCursor, Qt::OpenHandCursor},
      {S::push, &panel, Qt::PointingHandCursor, Qt::PointingHandCursor},
      {S::push, &pill, Qt::ClosedHandCursor, Qt::ClosedHandCursor},
      {S::popAll, &panel, {}, Qt::ClosedHandCursor},
      {S::push, &pill, Qt::ClosedHandCursor, Qt::ClosedHandCursor},
      {S::popAll, &pill, {}, std::nullopt}}},
};

INSTANTIATE_TEST_SUITE_P(Orders, CursorStackOrders, ::testing::ValuesIn(scenarios),
                         [](const auto &row) { return std::string(row.param.name); });

TEST(CursorStack, OverrideBackendKeepsExactlyOneOverride) {
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        OverrideCursorBackend backend;
        CursorStack stack(backend);
        stack.push(&pill, Qt::OpenHandCursor);
        stack.push(&pill, Qt::ClosedHandCursor);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ClosedHandCursor);
        stack.pop(&pill);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::OpenHandCursor);
        stack.popAll(&pill);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

        stack.push(&panel, Qt::PointingHandCursor); // left pushed: the stack's end restores it
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
