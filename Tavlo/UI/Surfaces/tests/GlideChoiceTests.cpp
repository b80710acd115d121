#include "Tavlo/UI/Surfaces/GlideChoice.h"

#include "Testing/ManualClock.h"
#include "TransformKit/Spoken.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace Qt::StringLiterals;

class GlideChoiceTest : public ::testing::Test {
protected:
    GlideChoiceTest() {
        // three segments of 100 points inside the 3-point padding
        control.resize(306, GlideChoice::height);
        control.setSelection(10);
    }

    void click(qsizetype index) {
        QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(index).center().toPoint());
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i)
            clock.advance(FrameTicker::period);
    }

    ManualClock clock;
    FrameTicker ticker{clock};
    GlideChoice control{{{10, u"Off"_s}, {20, u"Translate"_s}, {30, u"Translit"_s}}, ticker};
};

TEST_F(GlideChoiceTest, SegmentsShareTheTrackInsideThePadding) {
    EXPECT_EQ(control.segmentRect(0), QRectF(3, 3, 100, 28));
    EXPECT_EQ(control.segmentRect(2), QRectF(203, 3, 100, 28));
    EXPECT_EQ(control.highlightRect(), control.segmentRect(0));
    EXPECT_EQ(control.sizeHint().height(), 34);
}

TEST_F(GlideChoiceTest, HighlightGlidesToThePickedSegmentAndComesToRest) {
    QSignalSpy picked(&control, &GlideChoice::picked);
    const QRectF from = control.segmentRect(0);
    const QRectF to = control.segmentRect(2);

    click(2);

    ASSERT_EQ(picked.count(), 1);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 30);
    EXPECT_EQ(control.selection(), 30);
    EXPECT_TRUE(control.isGliding());
    // it starts where the old choice was
    EXPECT_EQ(control.highlightRect(), from);

    // Over frames it moves right, overshoots a little (the spring is underdamped) and settles.
    double farthest = from.center().x();
    double farthestAt = 0;
    int frameCount = 0;
    bool wasBetween = false;
    while (control.isGliding() && frameCount < 180) {
        frames(1);
        ++frameCount;
        const QRectF now = *control.highlightRect();
        EXPECT_NEAR(now.width(), to.width(), 1e-9);
        EXPECT_NEAR(now.center().y(), to.center().y(), 1e-9);
        wasBetween =
            wasBetween || (now.center().x() > from.center().x() + 20 && now.center().x() < to.center().x() - 20);
        if (now.center().x() > farthest) {
            farthest = now.center().x();
            farthestAt = frameCount / 60.0;
        }
    }
    const double distance = to.center().x() - from.center().x();
    EXPECT_TRUE(wasBetween);
    // about 3.8 % past the target at the first peak, a quarter of a second in, for a response of
    // 0.36 s and a damping of 0.72
    EXPECT_GT(farthest - to.center().x(), 0.02 * distance);
    EXPECT_LT(farthest - to.center().x(), 0.06 * distance);
    EXPECT_GT(farthestAt, 0.2);
    EXPECT_LT(farthestAt, 0.32);
    // at rest within about a second, exactly on the new segment, and no frame is waiting
    EXPECT_FALSE(control.isGliding());
    EXPECT_LT(frameCount, 72);
    EXPECT_EQ(control.highlightRect(), to);
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(GlideChoiceTest, PickingMidGlideContinuesFromWhereTheHighlightIs) {
    click(2);
    frames(6);
    const QRectF before = *control.highlightRect();
    EXPECT_GT(before.center().x(), control.segmentRect(0).center().x());

    click(1);
    EXPECT_EQ(control.selection(), 20);
    EXPECT_EQ(control.highlightRect(), before);
    frames(120);
    EXPECT_FALSE(control.isGliding());
    EXPECT_EQ(control.highlightRect(), control.segmentRect(1));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(GlideChoiceTest, ASelectionFromElsewhereJumpsAndEndsAGlide) {
    click(2);
    frames(3);
    QSignalSpy picked(&control, &GlideChoice::picked);

    control.setSelection(20);

    EXPECT_EQ(picked.count(), 0);
    EXPECT_FALSE(control.isGliding());
    EXPECT_EQ(control.highlightRect(), control.segmentRect(1));
    EXPECT_EQ(clock.pendingTimers(), 0u);

    control.setSelection(99);
    EXPECT_EQ(control.selection(), std::nullopt);
    EXPECT_EQ(control.highlightRect(), std::nullopt);
}

TEST_F(GlideChoiceTest, ClicksThatPickNothing) {
    QSignalSpy picked(&control, &GlideChoice::picked);

    click(0); // already chosen
    // pressed on one segment, released on another
    QTest::mousePress(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint());
    QTest::mouseRelease(&control, Qt::LeftButton, {}, control.segmentRect(2).center().toPoint());
    // the right button
    QTest::mouseClick(&control, Qt::RightButton, {}, control.segmentRect(1).center().toPoint());

    EXPECT_EQ(picked.count(), 0);
    EXPECT_EQ(control.selection(), 10);
    EXPECT_FALSE(control.isGliding());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(GlideChoiceTest, TheWholeTrackIsClickableUpToItsEdges) {
    QSignalSpy picked(&control, &GlideChoice::picked);
    QTest::mouseClick(&control, Qt::LeftButton, {}, {305, 1}); // the padding of the last segment
    QTest::mouseClick(&control, Qt::LeftButton, {}, {0, 33});  // and of the first
    ASSERT_EQ(picked.count(), 2);
    EXPECT_EQ(picked.at(0).at(0).toInt(), 30);
    EXPECT_EQ(picked.at(1).at(0).toInt(), 10);
}

TEST_F(GlideChoiceTest, WithNothingChosenAPickShowsTheHighlightAtOnce) {
    control.setSelection(std::nullopt);
    click(1);
    EXPECT_EQ(control.selection(), 20);
    EXPECT_FALSE(control.isGliding());
    EXPECT_EQ(control.highlightRect(), control.segmentRect(1));
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(GlideChoiceOf, SpeaksTheEnumeration) {
    ManualClock clock;
    FrameTicker ticker(clock);
    QWidget parent;
    const GlideChoiceOf<Spoken> choice({{Spoken::off, u"Off"_s}, {Spoken::translit, u"Translit"_s}}, ticker, &parent);
    ASSERT_EQ(choice.widget()->parent(), &parent);
    choice.widget()->resize(206, GlideChoice::height);
    EXPECT_EQ(choice.selection(), std::nullopt);
    choice.setSelection(Spoken::translit);
    EXPECT_EQ(choice.selection(), Spoken::translit);
    EXPECT_EQ(choice.widget()->selection(), int(Spoken::translit));

    std::vector<Spoken> picked;
    choice.onPicked(&parent, [&](Spoken mode) { picked.push_back(mode); });
    QTest::mouseClick(choice.widget(), Qt::LeftButton, {}, choice.widget()->segmentRect(0).center().toPoint());
    EXPECT_EQ(picked, std::vector<Spoken>{Spoken::off});
}

} // namespace
