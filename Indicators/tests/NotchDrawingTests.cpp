#include "Indicators/NotchDrawing.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace Qt::StringLiterals;
using namespace NotchDrawing;
using ContentKind = NotchMotion::Content::Kind;

namespace {

// A shape fully open on the default notch: 297 wide, so the half width is 148.5, content shown.
struct OpenShape {
    NotchMotion motion;
    Input input;

    explicit OpenShape(NotchMode mode = NotchMode::listening()) {
        input.mode = mode;
        input.notch = QSizeF(185, 32);
        input.center = 380;
        input.side = 56;
        input.openHeight = 36;
        motion.mode = mode;
        motion.width.value = 297;
        motion.height.value = 36;
        motion.ear.value = 9;
        motion.presence.value = 1;
        motion.swap.value = 1;
        if (auto content = NotchMotion::Content::of(mode))
            motion.content = *content;
    }

    void crossFade(const NotchMotion::Content &from, double swap) {
        motion.previous = from;
        motion.swap.value = swap;
    }
};

NotchMotion::Content content(ContentKind kind, QString text = {}) { return {kind, std::move(text), {}}; }

void expectPoint(QPointF actual, QPointF expected, const char *what) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << what;
}

} // namespace

TEST(NotchDrawingLayout, WingsAndBarsOfAnOpenShape) {
    OpenShape shape;
    EXPECT_DOUBLE_EQ(halfWidth(shape.motion, shape.input), 148.5);
    const auto layout = shape.motion.wingLayout(shape.input);
    EXPECT_DOUBLE_EQ(layout.icon, 261.5);
    EXPECT_DOUBLE_EQ(layout.label, 500.5);
    EXPECT_DOUBLE_EQ(layout.wave.from, 480.5);
    EXPECT_DOUBLE_EQ(layout.wave.to, 518.5);

    // silent bars keep their width as the least height; a loud one stops at 0.6 of the notch
    shape.motion.bars = {NotchMotion::Spring{0}, {0.1}, {0.5}, {1}, {3}};
    const auto bars = barRects(shape.motion, shape.input, 1, 3, layout.wave.from, layout.wave.to);
    const double lefts[] = {485, 491.5, 498, 504.5, 511};
    const double heights[] = {3, 3, 9.6, 19.2, 19.2};
    for (size_t i = 0; i < bars.size(); ++i) {
        EXPECT_DOUBLE_EQ(bars[i].left(), lefts[i]) << "bar " << i;
        EXPECT_DOUBLE_EQ(bars[i].width(), 3) << "bar " << i;
        EXPECT_NEAR(bars[i].height(), heights[i], 1e-9) << "bar " << i;
        EXPECT_NEAR(bars[i].center().y(), 16, 1e-9) << "bar " << i;
    }
    // a narrow range squeezes the bars into it
    const auto narrow = barRects(shape.motion, shape.input, 0.5, 3, 480.5, 490.5);
    EXPECT_DOUBLE_EQ(narrow.front().left(), 480.5);
    EXPECT_DOUBLE_EQ(narrow.back().right(), 490.5);
    EXPECT_DOUBLE_EQ(narrow.front().height(), 1.5);
}

struct RadiusCase {
    double roundness, presence, height, ear, halfWidth, radius;
};

TEST(NotchDrawingOutline, BottomRadiusStaysInsideTheShape) {
    const RadiusCase cases[] = {
        {0, 0, 36, 9, 148.5, 10},  {0, 1, 36, 9, 148.5, 12},     {0, 5, 36, 9, 148.5, 12},
        {0, -1, 36, 9, 148.5, 10}, {10, 0.5, 300, 9, 148.5, 21}, {10, 1, 28, 9, 148.5, 19},
        {10, 1, 300, 9, 15, 15},   {0, 1, 5, 9, 148.5, 0},       {-30, 0, 36, 9, 148.5, 0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(bottomRadius(c.roundness, c.presence, c.height, c.ear, c.halfWidth), c.radius)
            << "roundness " << c.roundness << " presence " << c.presence << " height " << c.height << " ear " << c.ear
            << " half width " << c.halfWidth;
}

TEST(NotchDrawingOutline, FlaresAtTheTopAndMovesAsOne) {
    OpenShape shape;
    const QRectF bounds = resting(shape.motion, shape.input).boundingRect();
    EXPECT_DOUBLE_EQ(bounds.left(), 380 - 148.5 - 9);
    EXPECT_DOUBLE_EQ(bounds.right(), 380 + 148.5 + 9);
    EXPECT_DOUBLE_EQ(bounds.top(), 0);
    EXPECT_DOUBLE_EQ(bounds.bottom(), 36);
    const QPainterPath clip = contentClip(shape.motion, shape.input);
    EXPECT_FALSE(clip.contains(QPointF(380, 16))) << "the camera housing";
    EXPECT_TRUE(clip.contains(QPointF(380, 34))) << "below the housing";
    EXPECT_TRUE(clip.contains(QPointF(261.5, 16))) << "the left wing";

    shape.motion.lift.value = 1;
    shape.motion.shift = 5;
    const QTransform transform = shapeTransform(shape.motion, shape.input);
    expectPoint(transform.map(QPointF(380, 0)), QPointF(385, 0), "top centre");
    expectPoint(transform.map(QPointF(480, 36)), QPointF(380 + 104 + 5, 36 * 1.08), "bottom right");
    shape.motion.lift.value = -1; // only a bounce upwards grows the shape
    expectPoint(shapeTransform(shape.motion, shape.input).map(QPointF(480, 36)), QPointF(485, 36), "sunk");
}

TEST(NotchDrawingSweep, RunsAlongTheBottomEdgeOnceEvery1_6s) {
    EXPECT_DOUBLE_EQ(ease(0.25), 0.0625);
    EXPECT_DOUBLE_EQ(ease(0.75), 0.9375);
    EXPECT_DOUBLE_EQ(ease(0), 0);
    EXPECT_DOUBLE_EQ(ease(1), 1);
    OpenShape shape(NotchMode::transforming(u"Polish"_s));
    const struct {
        double clock, x;
    } cases[] = {{0, 380 - 148.5 - 45}, {0.4, 380 - 148.5 - 45 + 0.0625 * 387}, {0.8, 380}, {1.6, 380 - 148.5 - 45}};
    for (const auto &c : cases) {
        shape.motion.clock = c.clock;
        const QPointF at = sweepPosition(shape.motion, shape.input);
        EXPECT_NEAR(at.x(), c.x, 1e-9) << "clock " << c.clock;
        EXPECT_DOUBLE_EQ(at.y(), 36) << "clock " << c.clock;
    }
}

TEST(NotchDrawingLabels, CrossFadeDriftsTheOutgoingUpAndRaisesTheIncoming) {
    OpenShape shape(NotchMode::note(u"Saved"_s));
    shape.motion.presence.value = 0.8;
    shape.crossFade(content(ContentKind::working, u"Polish"_s), 0.25);
    auto list = labels(shape.motion, shape.input);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].text, u"Polish"_s);
    EXPECT_EQ(list[0].style, Label::Style::working);
    expectPoint(list[0].center, QPointF(500.5, 16 - 0.75), "outgoing");
    EXPECT_DOUBLE_EQ(list[0].opacity, 0.4);
    EXPECT_EQ(list[1].text, u"Saved"_s);
    EXPECT_EQ(list[1].style, Label::Style::note);
    EXPECT_DOUBLE_EQ(list[1].opacity, 0);

    shape.motion.swap.value = 0.75;
    list = labels(shape.motion, shape.input);
    ASSERT_EQ(list.size(), 2);
    EXPECT_DOUBLE_EQ(list[0].opacity, 0);
    expectPoint(list[1].center, QPointF(500.5, 16 + 0.75), "incoming");
    EXPECT_DOUBLE_EQ(list[1].opacity, 0.4);

    // the shake carries the labels along
    shape.motion.shift = -4;
    EXPECT_DOUBLE_EQ(labels(shape.motion, shape.input)[1].center.x(), 496.5);
}

TEST(NotchDrawingLabels, EachContentHasItsStyleAndVoiceAndMorphNone) {
    const struct {
        NotchMotion::Content content;
        std::optional<Label::Style> style;
        QString text;
    } cases[] = {
        {content(ContentKind::working, u"Polish"_s), Label::Style::working, u"Polish"_s},
        {content(ContentKind::done, u"Undo"_s), Label::Style::offer, u"Undo"_s},
        {content(ContentKind::note, u"Saved"_s), Label::Style::note, u"Saved"_s},
        {content(ContentKind::card, u"Changes"_s), Label::Style::note, u"Changes"_s},
        {content(ContentKind::menu), Label::Style::symbol, u"gearshape"_s},
        {content(ContentKind::voice), std::nullopt, {}},
        {{ContentKind::morph, {}, {Morph{u"a"_s, u"b"_s}}}, std::nullopt, {}},
    };
    for (const auto &c : cases) {
        OpenShape shape;
        shape.motion.content = c.content;
        const auto list = labels(shape.motion, shape.input);
        if (!c.style) {
            EXPECT_TRUE(list.isEmpty()) << int(c.content.kind);
            continue;
        }
        ASSERT_EQ(list.size(), 1) << int(c.content.kind);
        EXPECT_EQ(list[0].style, *c.style);
        EXPECT_EQ(list[0].text, c.text);
        EXPECT_DOUBLE_EQ(list[0].opacity, 1);
        expectPoint(list[0].center, QPointF(500.5, 16), "settled");
    }
}

TEST(NotchDrawingLabels, NoneWhileHiddenOrOnceTheEndingIsOver) {
    OpenShape hidden(NotchMode::note(u"Saved"_s));
    hidden.motion.presence.value = 0.01;
    EXPECT_TRUE(labels(hidden.motion, hidden.input).isEmpty());

    OpenShape finished(NotchMode::note(u"Saved"_s));
    finished.motion.mode = NotchMode::finished();
    finished.motion.start = finished.motion.wingLayout(finished.input);
    EXPECT_TRUE(labels(finished.motion, finished.input).isEmpty()) << "no ending";
    finished.motion.ending = 1;
    EXPECT_TRUE(labels(finished.motion, finished.input).isEmpty());
    EXPECT_FALSE(ending(finished.motion, finished.input));

    finished.motion.ending = 0.5; // E = 0.25
    const auto list = labels(finished.motion, finished.input);
    ASSERT_EQ(list.size(), 1);
    expectPoint(list[0].center, QPointF(500.5 + 0.25 * (472.5 - 500.5), 16), "sliding in");
    EXPECT_DOUBLE_EQ(list[0].opacity, 0.75);
    EXPECT_DOUBLE_EQ(list[0].scale, 0.9);
}

TEST(NotchDrawingEnding, SlidesTheWingsIntoTheNotch) {
    OpenShape shape;
    shape.motion.mode = NotchMode::finished();
    shape.motion.start = shape.motion.wingLayout(shape.input);
    shape.motion.ending = 0.5;
    auto end = ending(shape.motion, shape.input);
    ASSERT_TRUE(end);
    EXPECT_DOUBLE_EQ(end->e, 0.25);
    EXPECT_DOUBLE_EQ(end->fade, 1);
    EXPECT_DOUBLE_EQ(end->glow, 0);
    EXPECT_DOUBLE_EQ(end->iconX, 261.5 + 0.25 * (289.5 - 261.5));
    EXPECT_DOUBLE_EQ(end->lo, 480.5 - 0.25 * 10);
    EXPECT_DOUBLE_EQ(end->hi, 518.5 - 0.25 * 48);

    shape.motion.ending = std::sqrt(0.85); // E = 0.85: halfway through the fade
    end = ending(shape.motion, shape.input);
    ASSERT_TRUE(end);
    EXPECT_NEAR(end->fade, 0.7, 1e-9);
    EXPECT_NEAR(end->glow, smooth(0.55 / 0.7), 1e-9);
}

TEST(NotchDrawingIcons, EachContentMapsToItsIcon) {
    const QList<Morph> morphs{Morph{u"a"_s, u"b"_s}};
    EXPECT_EQ(iconOf(content(ContentKind::voice)).kind, Icon::Kind::orb);
    EXPECT_EQ(iconOf(content(ContentKind::note, u"x"_s)).kind, Icon::Kind::sparkle);
    EXPECT_EQ(iconOf(content(ContentKind::working, u"x"_s)).kind, Icon::Kind::pulse);
    EXPECT_EQ(iconOf(content(ContentKind::done, u"x"_s)).kind, Icon::Kind::check);
    EXPECT_EQ(iconOf(content(ContentKind::card, u"x"_s)).kind, Icon::Kind::check);
    EXPECT_EQ(iconOf(content(ContentKind::menu)).kind, Icon::Kind::logo);
    EXPECT_EQ(iconOf({ContentKind::morph, {}, morphs}), (Icon{Icon::Kind::morph, morphs}));
    // texts don't make icons differ, morph lists do
    EXPECT_EQ(iconOf(content(ContentKind::done, u"x"_s)), iconOf(content(ContentKind::card, u"y"_s)));
    EXPECT_NE(iconOf({ContentKind::morph, {}, morphs}), iconOf({ContentKind::morph, {}, {Morph{u"a"_s, u"c"_s}}}));
}

TEST(NotchDrawingIcons, TheTickDrawsItselfOnlyAfterAContentWithoutOne) {
    OpenShape shape(NotchMode::done(u"Undo"_s));
    EXPECT_DOUBLE_EQ(tickTrim(shape.motion), 1) << "straight from folded";
    const struct { double swap, trim; } cases[] = {{0, 0}, {0.15, 0}, {0.45, 0.5}, {0.75, 1}, {1, 1}};
    for (const auto &c : cases) {
        shape.crossFade(content(ContentKind::working, u"Polish"_s), c.swap);
        EXPECT_NEAR(tickTrim(shape.motion), c.trim, 1e-9) << "swap " << c.swap;
    }
    shape.crossFade(content(ContentKind::card, u"Changes"_s), 0.3);
    EXPECT_DOUBLE_EQ(tickTrim(shape.motion), 1) << "from another check";

    // trimmed by length over both strokes: the first is 0.4525 R, the second 0.8438 R long
    const QPointF p(100, 50);
    const double first = std::hypot(0.32, 0.32), second = std::hypot(0.55, 0.64);
    EXPECT_TRUE(tick(p, 10, 0).isEmpty());
    const QPainterPath half = tick(p, 10, 0.5);
    const double reach = 0.5 * (first + second) - first;
    expectPoint(half.currentPosition(), p + QPointF(-1 + 5.5 * reach / second, 3.4 - 6.4 * reach / second), "half");
    EXPECT_EQ(half.elementCount(), 3);
    expectPoint(tick(p, 10, 0.2).currentPosition(),
                p + QPointF(-4.2, 0.2) + QPointF(3.2, 3.2) * (0.2 * (first + second) / first), "on the first stroke");
    expectPoint(tick(p, 10, 1).currentPosition(), p + QPointF(4.5, -3), "full");
}

TEST(NotchDrawingMorph, EachPairGetsACycleAndTheListRepeats) {
    OpenShape shape(NotchMode::morphing({Morph{u"a"_s, u"A"_s}, Morph{u"b"_s, u"B"_s}}));
    shape.motion.morphStart = 10;
    const QList<Morph> &morphs = shape.motion.content.morphs;
    const struct {
        double age;
        qsizetype pair;
    } cases[] = {{-1, 0}, {0, 0}, {0.6, 0}, {1.5, 0}, {1.7, 1}, {3.3, 0}};
    for (const auto &c : cases) {
        shape.motion.clock = 10 + c.age;
        const auto frame = morphFrame(shape.motion, morphs, 1, 1);
        ASSERT_TRUE(frame) << "age " << c.age;
        EXPECT_EQ(frame->pair, c.pair) << "age " << c.age;
    }
    shape.motion.clock = 10.6;
    auto frame = morphFrame(shape.motion, morphs, 0.5, 2);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->m, 0.032, 1e-12);
    EXPECT_NEAR(frame->fromOpacity, 0.5 * 0.968, 1e-12);
    EXPECT_NEAR(frame->fromBlur, 0.128, 1e-12);
    EXPECT_NEAR(frame->fromScale, 2 * (1 - 0.008), 1e-12);
    EXPECT_NEAR(frame->toOpacity, 0.5 * 0.032, 1e-12);
    EXPECT_NEAR(frame->toBlur, 4 * 0.968, 1e-12);
    EXPECT_NEAR(frame->toScale, 2 * (1.25 - 0.008), 1e-12);

    shape.motion.clock = 11.55; // the target fades out with a blur in the last 0.15 s
    frame = morphFrame(shape.motion, morphs, 1, 1);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->toOpacity, 1 - 2.0 / 3, 1e-9);
    EXPECT_NEAR(frame->toBlur, 4.0 / 3, 1e-9);

    EXPECT_FALSE(morphFrame(shape.motion, {}, 1, 1)) << "an empty list draws nothing";
    EXPECT_FALSE(morphFrame(shape.motion, morphs, 0.01, 1));
    EXPECT_FALSE(morphFrame(shape.motion, morphs, 1, 0.02));
}

TEST(NotchDrawingStar, FourTipsWithControlsAQuarterOfTheWayOut) {
    const QPointF c(50, 40);
    const QPainterPath path = star(c, 8, 0);
    const QPointF tips[] = {c + QPointF(0, -8), c + QPointF(8, 0), c + QPointF(0, 8), c + QPointF(-8, 0)};
    ASSERT_EQ(path.elementCount(), 1 + 4 * 3);
    expectPoint(path.elementAt(0), tips[0], "start");
    for (int j = 0; j < 4; ++j) {
        const QPointF from = tips[j], to = tips[(j + 1) % 4];
        expectPoint(path.elementAt(1 + 3 * j), c + (from - c) / 4, "first control");
        expectPoint(path.elementAt(2 + 3 * j), c + (to - c) / 4, "second control");
        expectPoint(path.elementAt(3 + 3 * j), to, "tip");
    }
    const QPainterPath turned = star(c, 8, M_PI / 2);
    expectPoint(turned.elementAt(0), tips[1], "a quarter turn points right");
}

TEST(NotchDrawingOverlay, ZonesStripAndCardAroundTheNotch) {
    OpenShape shape(NotchMode::peek());
    shape.input.side = 48;
    const Zones z = zones(shape.input);
    EXPECT_EQ(z.logo, QRectF(380 - 92.5 - 48, 0, 48, 36));
    EXPECT_EQ(z.middle, QRectF(380 - 92.5, 0, 185, 36));
    EXPECT_EQ(z.gear, QRectF(380 + 92.5, 0, 48, 36));
    EXPECT_EQ(highlightRect(z.logo, QPointF(2, -1), 1), QRectF(380 - 92.5 - 24 + 2 - 19, 18 - 1 - 13, 38, 26));
    EXPECT_EQ(highlightRect(z.gear, QPointF(0, -1), 0.5).size(), QSizeF(19, 13));
    EXPECT_EQ(highlightRect(z.gear, QPointF(0, -1), 0.5).center(), z.gear.center() + QPointF(0, -1));

    shape.input.side = 93.5;
    EXPECT_EQ(tapStrip(shape.input), QRectF(380 - 186, 0, 372, 32));
    EXPECT_EQ(cardRect(shape.input, QSizeF(372, 200)), QRectF(194, 32, 372, 200));
}

TEST(NotchDrawingBounds, CoverTheShapeAndItsShadow) {
    OpenShape shape;
    const QRectF still = paintedBounds(shape.motion, shape.input);
    EXPECT_TRUE(still.contains(resting(shape.motion, shape.input).boundingRect()));
    EXPECT_LT(still.width(), 760);
    shape.motion.lift.value = 0.5;
    shape.motion.shift = 6;
    const QRectF bounced = paintedBounds(shape.motion, shape.input);
    EXPECT_TRUE(bounced.contains(shapeTransform(shape.motion, shape.input).mapRect(still.adjusted(2, 2, -2, -2))));
    EXPECT_GT(bounced.bottom(), 36 + 5 + 2.5) << "the shadow below";
}
