#include "Indicators/CapsuleDrag.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

class RecordingBackend final : public CursorStack::Backend {
public:
    void apply(std::optional<Qt::CursorShape> shape) override { applied = shape; }
    std::optional<Qt::CursorShape> applied;
};

using Release = CapsuleDrag::Release;

struct Step {
    enum Kind { press, move, release, cancel } kind;
    QPointF pointer;
    // press: the window's origin; move: where the window goes (none: it stays)
    std::optional<QPointF> window;
    Release released = Release::none;
    std::optional<Qt::CursorShape> cursor;
};

struct DragCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const DragCase &c, std::ostream *os) { *os << c.name; }

constexpr auto closed = Qt::ClosedHandCursor;
const std::optional<Qt::CursorShape> none;

class CapsuleDragSteps : public ::testing::TestWithParam<DragCase> {};

TEST_P(CapsuleDragSteps, MovesReleasesAndCursor) {
    RecordingBackend backend;
    CursorStack cursors(backend);
    CapsuleDrag drag(cursors);
    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step &step = GetParam().steps[i];
        SCOPED_TRACE(i);
        switch (step.kind) {
        case Step::press:
            drag.press(step.pointer, step.window);
            break;
        case Step::move:
            EXPECT_EQ(drag.move(step.pointer), step.window);
            break;
        case Step::release:
            EXPECT_EQ(drag.release(), step.released);
            break;
        case Step::cancel:
            drag.cancel();
            break;
        }
        EXPECT_EQ(backend.applied, step.cursor);
        EXPECT_EQ(cursors.size(), step.cursor ? 1u : 0u);
    }
}

// The press is at (500, 300) with the window at (400, 280).
INSTANTIATE_TEST_SUITE_P(
    Table, CapsuleDragSteps,
    ::testing::Values(DragCase{"StillPressIsAClick",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::release, {}, {}, Release::click, none}}},
                      DragCase{"UnderThreePointsIsAClick",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {502.9, 300}, std::nullopt, Release::none, closed},
                                {Step::move, {500, 297.1}, std::nullopt, Release::none, closed},
                                {Step::move, {502, 302}, std::nullopt, Release::none, closed}, // 2.83 pt diagonally
                                {Step::release, {}, {}, Release::click, none}}},
                      DragCase{"ThreePointsIsADragByTheWholeOffset",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {503, 300}, QPointF(403, 280), Release::none, closed},
                                {Step::move, {650, 100}, QPointF(550, 80), Release::none, closed},
                                {Step::release, {}, {}, Release::dragEnd, none}}},
                      DragCase{"DiagonalPastThreePoints",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {502.25, 302}, QPointF(402.25, 282), Release::none, closed}, // 3.01 pt
                                {Step::release, {}, {}, Release::dragEnd, none}}},
                      // once a drag, back under the threshold still moves and still ends as a drag
                      DragCase{"ADragStaysADragNearThePressPoint",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {510, 300}, QPointF(410, 280), Release::none, closed},
                                {Step::move, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::release, {}, {}, Release::dragEnd, none}}},
                      DragCase{"NoWindowNeverMovesAndClicks",
                               {{Step::press, {500, 300}, std::nullopt, Release::none, closed},
                                {Step::move, {600, 300}, std::nullopt, Release::none, closed},
                                {Step::release, {}, {}, Release::click, none}}},
                      // the next press starts afresh: a click, and its window origin is its own
                      DragCase{"EachPressStartsAfresh",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {520, 300}, QPointF(420, 280), Release::none, closed},
                                {Step::release, {}, {}, Release::dragEnd, none},
                                {Step::move, {600, 300}, std::nullopt, Release::none, none},
                                {Step::press, {100, 100}, QPointF(420, 280), Release::none, closed},
                                {Step::move, {100, 104}, QPointF(420, 284), Release::none, closed},
                                {Step::release, {}, {}, Release::dragEnd, none},
                                {Step::press, {100, 100}, QPointF(420, 284), Release::none, closed},
                                {Step::release, {}, {}, Release::click, none}}},
                      DragCase{"CancelMidPressReportsNothing",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::move, {520, 300}, QPointF(420, 280), Release::none, closed},
                                {Step::cancel, {}, {}, Release::none, none},
                                {Step::move, {540, 300}, std::nullopt, Release::none, none},
                                {Step::release, {}, {}, Release::none, none}}},
                      DragCase{"ReleaseWithoutPress", {{Step::release, {}, {}, Release::none, none}}},
                      // a release lost between two presses must not leave a second hand behind
                      DragCase{"PressTwiceKeepsOneHand",
                               {{Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::press, {500, 300}, QPointF(400, 280), Release::none, closed},
                                {Step::release, {}, {}, Release::click, none}}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST(CapsuleDragLifetime, GoingAwayMidPressRestoresTheCursor) {
    RecordingBackend backend;
    CursorStack cursors(backend);
    {
        CapsuleDrag drag(cursors);
        drag.press({1, 1}, QPointF(0, 0));
        EXPECT_EQ(backend.applied, closed);
    }
    EXPECT_EQ(backend.applied, none);
    EXPECT_TRUE(cursors.isEmpty());
}

} // namespace
