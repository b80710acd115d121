// QTest first: its own toString calls must not see our enums' generic one.
#include <QTest>

#include "Indicators/NotchView.h"

#include "Fonts/UIFont.h"
#include "Testing/Images/ImageCompare.h"
#include "Testing/ManualClock.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;
using Part = NotchScene::Part;

namespace {

// A card of a plain colour with one line of text, so its frame and mask show in a picture.
class SwatchCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(54, 58, 74));
        painter.setPen(Qt::white);
        painter.setFont(UIFont::system(13, QFont::Medium));
        painter.drawText(rect().adjusted(0, 12, 0, 0), Qt::AlignHCenter | Qt::AlignTop, u"Card"_s);
    }
};

class NotchViewTest : public ::testing::Test {
protected:
    ManualClock clock;
    FrameTicker ticker{clock};
    NotchScene scene{TextMeasurer::real()};
    NotchView view{scene, ticker};

    // Frames of 1/60 s; the level, when asked for, moves like speech.
    void run(double seconds, bool speaking = false) {
        const int frames = int(std::lround(seconds * 60));
        for (int i = 0; i < frames; ++i)
            frame(speaking);
    }
    void frame(bool speaking = false) {
        if (speaking)
            scene.level = float(0.05 + 0.04 * (m_frames % 7));
        ++m_frames;
        clock.advance(FrameTicker::period);
    }
    // Frames until `done` holds, at most `limit` seconds of them.
    void runUntil(const std::function<bool()> &done, double limit = 3) {
        for (int i = 0; i < int(limit * 60) && !done(); ++i)
            frame();
        ASSERT_TRUE(done());
    }
    void show(NotchMode mode, double seconds = 1.2, bool speaking = false) {
        scene.setMode(std::move(mode));
        scene.setRunning(true);
        run(seconds, speaking);
    }

    QImage render() {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
    // The shape and its wing content alone, without the overlay.
    QImage canvas() {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        NotchDrawing::draw(painter, view.motion(), view.input(), 0);
        return image;
    }

    // Pixels inside the camera housing, as it moves and scales with the shape, that are not the
    // black fill.
    int litCameraPixels(const QImage &image) {
        const QSizeF n = view.input().notch;
        const QRectF notch(380 - n.width() / 2, 0, n.width(), n.height());
        const QRectF moved = NotchDrawing::shapeTransform(view.motion(), view.input()).mapRect(notch);
        // the antialiased edge pixels are partly outside
        const QRect inside(int(std::ceil(moved.left())) + 1, 0, int(moved.width()) - 3, int(moved.height()) - 1);
        int lit = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                lit += image.pixel(x, y) != qRgba(0, 0, 0, 255);
        return lit;
    }

    int m_frames = 0;
};

// Columns in `area` with a bright pixel: how wide the ink of a label is.
int inkedColumns(const QImage &image, const QRect &area) {
    int columns = 0;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(image.pixel(x, y)) > 80) {
                ++columns;
                break;
            }
    return columns;
}

} // namespace

TEST_F(NotchViewTest, TakesFramesOnlyWhileTheSceneRuns) {
    EXPECT_EQ(clock.pendingTimers(), 0u);
    scene.setMode(NotchMode::listening());
    clock.advanceSeconds(1);
    EXPECT_FALSE(view.motion().last.has_value());
    scene.setRunning(true);
    EXPECT_GT(clock.pendingTimers(), 0u);
    run(0.5);
    EXPECT_GT(view.motion().width.value, 185);
    scene.setRunning(false);
    EXPECT_EQ(clock.pendingTimers(), 0u);
    const NotchMotion before = view.motion();
    clock.advanceSeconds(1);
    EXPECT_EQ(view.motion().clock, before.clock);
}

// Content that doesn't move with the clock (an open card, the menu, a note) stops the frames
// once the shape has come to rest where it would rest anyway, and the scene's next change
// starts them again; the voice never stops.
TEST_F(NotchViewTest, StillContentTakesNoFramesUntilTheSceneChanges) {
    const auto restsAsLongSteppingWould = [&] {
        NotchMotion reference;
        for (int i = 0; i <= 600; ++i)
            reference.step(view.input(), i / 60.0);
        EXPECT_NEAR(view.motion().width.value, reference.width.value, 0.05);
        EXPECT_NEAR(view.motion().height.value, reference.height.value, 0.05);
        EXPECT_NEAR(view.motion().cardShown.value, reference.cardShown.value, 0.01);
        EXPECT_NEAR(view.motion().presence.value, reference.presence.value, 0.01);
        EXPECT_NEAR(view.motion().roundness.value, reference.roundness.value, 0.05);
    };
    scene.setCard(new SwatchCard);
    scene.setCardSize(QSizeF(372, 200));
    show(NotchMode::changes(u"Changes"_s), 0.2);
    EXPECT_GT(clock.pendingTimers(), 0u); // still opening
    runUntil([&] { return clock.pendingTimers() == 0; });
    restsAsLongSteppingWould();
    const double clockAtRest = view.motion().clock;
    clock.advanceSeconds(10);
    EXPECT_EQ(view.motion().clock, clockAtRest);

    scene.setCardSize(QSizeF(372, 260)); // the card grew
    EXPECT_GT(clock.pendingTimers(), 0u);
    runUntil([&] { return clock.pendingTimers() == 0; });
    EXPECT_GT(view.motion().height.value, 32 + 250);
    restsAsLongSteppingWould();

    const struct {
        const char *name;
        NotchMode mode;
        bool stops;
    } modes[] = {
        {"peek", NotchMode::peek(), true},
        {"note", NotchMode::note(u"Copied"_s), true},
        {"listening", NotchMode::listening(), false},
        {"transforming", NotchMode::transforming(u"Polishing"_s), false},
    };
    for (const auto &c : modes) {
        SCOPED_TRACE(c.name);
        scene.setMode(c.mode);
        EXPECT_GT(clock.pendingTimers(), 0u);
        run(3);
        EXPECT_EQ(clock.pendingTimers() == 0, c.stops);
    }
    // from rest, an ending still runs to its end
    scene.setMode(NotchMode::peek());
    run(3);
    ASSERT_EQ(clock.pendingTimers(), 0u);
    scene.setMode(NotchMode::folded());
    runUntil([&] { return view.motion().settled; });
}

// Records what each paint was asked to cover.
class RecordingView : public NotchView {
public:
    using NotchView::NotchView;
    QRegion painted;

protected:
    void paintEvent(QPaintEvent *event) override {
        painted += event->region();
        NotchView::paintEvent(event);
    }
};

TEST(NotchViewRepaint, AFrameRepaintsTheShapeNotTheWholeSurface) {
    ManualClock clock;
    FrameTicker ticker(clock);
    NotchScene scene(TextMeasurer::real());
    RecordingView view(scene, ticker);
    view.show();
    scene.setMode(NotchMode::listening());
    scene.setRunning(true);
    for (int i = 0; i < 60; ++i)
        clock.advance(FrameTicker::period);
    QCoreApplication::processEvents();
    const QRectF before = NotchDrawing::paintedBounds(view.motion(), view.input());
    view.painted = QRegion();
    scene.setMode(NotchMode::transforming(u"A much longer label"_s));
    clock.advance(FrameTicker::period);
    clock.advance(FrameTicker::period);
    QCoreApplication::processEvents();
    const QRectF after = NotchDrawing::paintedBounds(view.motion(), view.input());
    ASSERT_FALSE(view.painted.isEmpty());
    EXPECT_TRUE(view.painted.boundingRect().contains((before | after).toAlignedRect() & view.rect()));
    EXPECT_LT(view.painted.boundingRect().width(), 500);
    EXPECT_LT(view.painted.boundingRect().height(), 60);
}

TEST_F(NotchViewTest, StepsWithTheScenesSnapshotAndHandsBackASettledEnding) {
    std::vector<NotchMode> settled;
    scene.onSettled = [&](const NotchMode &mode) { settled.push_back(mode); };
    scene.setNotch(QSizeF(200, 30));
    show(NotchMode::transforming(u"Polishing"_s), 1.5);
    EXPECT_EQ(view.input().mode, NotchMode::transforming(u"Polishing"_s));
    EXPECT_EQ(view.input().notch, QSizeF(200, 30));
    EXPECT_DOUBLE_EQ(view.input().side, scene.sideWidth());
    EXPECT_DOUBLE_EQ(view.input().openHeight, 34);
    EXPECT_DOUBLE_EQ(view.input().center, 380);
    EXPECT_NEAR(view.motion().width.value, 200 + 2 * scene.sideWidth(), 0.5);

    scene.setMode(NotchMode::folded());
    runUntil([&] { return view.motion().settled; });
    EXPECT_TRUE(settled.empty()) << "reported after the frame, from the main loop";
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0], NotchMode::folded());
    run(0.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(settled.size(), 1u);
}

TEST_F(NotchViewTest, NothingReachesTheCamera) {
    const auto check = [&](const char *state) {
        EXPECT_EQ(litCameraPixels(canvas()), 0) << state;
        EXPECT_EQ(litCameraPixels(render()), 0) << state << " (the full render)";
    };
    show(NotchMode::listening(), 1.2, true);
    check("listening");
    show(NotchMode::transforming(u"Polishing"_s));
    check("transforming");
    show(NotchMode::morphing(Morph::translit()), 1.0);
    check("morphing");
    show(NotchMode::done(u"Undo"_s), 0.2);
    check("done");
    scene.setMode(NotchMode::finished());
    run(0.9);
    // the ending's label slides towards the notch's right edge, into the housing
    check("finished, sliding in");
    run(0.25);
    ASSERT_GT(view.motion().lift.value, 0.05);
    check("finished, bouncing");
    show(NotchMode::listening(), 1.2, true);
    scene.setMode(NotchMode::shaking());
    runUntil([&] { return view.motion().shook >= NotchMotion::Shake::peaks[0]; });
    ASSERT_GT(std::abs(view.motion().shift), 5);
    check("shaking");
}

class NotchViewGolden : public NotchViewTest {
public:
    void check(const char *name, const QRect &crop, int tolerance) {
        EXPECT_TRUE(ImageCompare::matchesGolden(
            render().copy(crop), TAVLO_GOLDEN("notch-") + QString::fromLatin1(name) + u".png"_s, {tolerance, 0.0}));
    }
};

TEST_F(NotchViewGolden, Listening) {
    show(NotchMode::listening(), 1.2, true);
    check("listening", QRect(160, 0, 440, 64), 6);
}

TEST_F(NotchViewGolden, Transforming) {
    show(NotchMode::transforming(u"Polishing"_s), 1.1);
    check("transforming", QRect(160, 0, 440, 64), 3);
}

TEST_F(NotchViewGolden, DoneWithTheTickMidDraw) {
    show(NotchMode::transforming(u"Polishing"_s), 1.0);
    scene.setMode(NotchMode::done(u"Undo"_s));
    frame(); // the frame that takes up the new mode starts the cross-fade
    runUntil([&] { return view.motion().swap.value >= 0.6; });
    check("done-tick", QRect(160, 0, 440, 64), 3);
}

TEST_F(NotchViewGolden, PeekWithTheLogoHovered) {
    show(NotchMode::peek(), 1.0);
    scene.setHovered(Part::logo);
    run(0.6);
    check("peek-logo", QRect(160, 0, 440, 64), 3);
}

TEST_F(NotchViewGolden, FinishedHalfway) {
    show(NotchMode::listening(), 1.2, true);
    scene.setMode(NotchMode::finished());
    runUntil([&] { return view.motion().ending.value_or(0) >= std::sqrt(0.5) - 1e-9; });
    check("finished-half", QRect(160, 0, 440, 64), 6);
}

TEST_F(NotchViewGolden, ShakingAtItsFirstPeak) {
    show(NotchMode::note(u"Nothing heard"_s), 1.2);
    scene.setMode(NotchMode::shaking());
    runUntil([&] { return view.motion().shook >= NotchMotion::Shake::peaks[0]; });
    check("shaking", QRect(160, 0, 440, 64), 3);
}

TEST_F(NotchViewGolden, ChangesWithACard) {
    scene.setCard(new SwatchCard);
    scene.setCardSize(QSizeF(372, 200));
    show(NotchMode::changes(u"Changes"_s), 1.5);
    check("changes-card", QRect(160, 0, 440, 250), 3);
}

TEST_F(NotchViewTest, PeekZonesHoverAndCallTheirActions) {
    int listens = 0, toggles = 0, settings = 0;
    scene.listen = [&] { ++listens; };
    scene.toggleQuickSettings = [&] { ++toggles; };
    scene.openSettings = [&] { ++settings; };
    view.show();
    show(NotchMode::peek(), 1.0);
    const NotchDrawing::Zones zones = NotchDrawing::zones(view.input());
    const QPoint logo = zones.logo.center().toPoint(), middle = zones.middle.center().toPoint(),
                 gear = zones.gear.center().toPoint();

    QTest::mouseMove(&view, logo);
    EXPECT_EQ(scene.hovered(), Part::logo);
    run(0.6);
    EXPECT_NEAR(view.highlight(Part::logo), 1, 0.02);
    QTest::mouseMove(&view, middle);
    EXPECT_EQ(scene.hovered(), Part::middle);
    run(0.6);
    EXPECT_NEAR(view.highlight(Part::logo), 0, 0.02);
    EXPECT_EQ(view.highlight(Part::middle), 0);
    EXPECT_EQ(view.highlight(Part::gear), 0);
    QTest::mouseMove(&view, gear);
    EXPECT_EQ(scene.hovered(), Part::gear);
    QTest::mouseMove(&view, QPoint(380, 300));
    EXPECT_EQ(scene.hovered(), std::nullopt);

    // leaving a zone keeps a hover that names another one
    QTest::mouseMove(&view, logo);
    scene.setHovered(Part::gear);
    QTest::mouseMove(&view, QPoint(380, 300));
    EXPECT_EQ(scene.hovered(), Part::gear);

    QTest::mouseClick(&view, Qt::LeftButton, {}, logo);
    QTest::mouseClick(&view, Qt::LeftButton, {}, middle);
    QTest::mouseClick(&view, Qt::LeftButton, {}, gear);
    QTest::mouseClick(&view, Qt::LeftButton, {}, gear);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(380, 300));
    QTest::mouseClick(&view, Qt::RightButton, {}, logo);
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(settings, 2);

    // outside the menu the zones are gone
    show(NotchMode::listening(), 0.5);
    QTest::mouseClick(&view, Qt::LeftButton, {}, logo);
    EXPECT_EQ(listens, 1);
    EXPECT_EQ(scene.hovered(), std::nullopt);
}

TEST_F(NotchViewTest, TheMiddleZoneDrawsNoHighlight) {
    show(NotchMode::peek(), 1.0);
    const NotchDrawing::Zones zones = NotchDrawing::zones(view.input());
    const QPoint probe = NotchDrawing::highlightRect(zones.gear, QPointF(0, -1), 1).topLeft().toPoint() + QPoint(4, 6);
    const QRgb idle = render().pixel(probe);
    EXPECT_EQ(idle, qRgba(0, 0, 0, 255));
    scene.setHovered(Part::middle);
    run(0.6);
    EXPECT_EQ(render().pixel(probe), idle);
    scene.setHovered(Part::gear);
    run(0.6);
    EXPECT_GT(qGray(render().pixel(probe)), 25) << "the gear's highlight, for contrast";
}

TEST_F(NotchViewTest, TheStripClosesAnOpenChangesCard) {
    int closes = 0;
    scene.closeChanges = [&] { ++closes; };
    view.show();
    show(NotchMode::peek(), 0.5);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(380, 10));
    EXPECT_EQ(closes, 0);
    scene.setCardSize(QSizeF(372, 120));
    show(NotchMode::changes(u"Changes"_s), 1.0);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(380, 10));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(195, 31));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(380, 33));
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(190, 10));
    EXPECT_EQ(closes, 2);
}

TEST_F(NotchViewTest, TheCardShowsAboveAFaintTraceInsideTheShape) {
    auto *card = new SwatchCard;
    scene.setCard(card);
    scene.setCardSize(QSizeF(372, 200));
    EXPECT_EQ(card->parentWidget(), &view);
    EXPECT_FALSE(card->isVisibleTo(&view));

    const auto expectShownAsTheMotionSays = [&](const char *phase) {
        const bool shown = view.motion().cardShown.value > 0.01;
        EXPECT_EQ(card->isVisibleTo(&view), shown) << phase << " at " << view.motion().cardShown.value;
    };
    scene.setMode(NotchMode::changes(u"Changes"_s));
    scene.setRunning(true);
    bool sawHidden = false;
    for (int i = 0; i < 90; ++i) {
        frame();
        expectShownAsTheMotionSays("opening");
        sawHidden |= !card->isVisibleTo(&view);
    }
    EXPECT_TRUE(sawHidden);
    ASSERT_TRUE(card->isVisibleTo(&view));
    EXPECT_EQ(card->geometry(), QRect(194, 32, 372, 200));
    const auto *effect = qobject_cast<QGraphicsOpacityEffect *>(card->graphicsEffect());
    ASSERT_TRUE(effect);
    EXPECT_NEAR(effect->opacity(), std::clamp(view.motion().cardShown.value, 0.0, 1.0), 1e-9);
    // the shape's rounded bottom corners cut the card's
    const QRegion mask = card->mask();
    EXPECT_TRUE(mask.contains(QPoint(186, 100)));
    EXPECT_TRUE(mask.contains(QPoint(1, 100)));
    EXPECT_FALSE(mask.contains(QPoint(1, 199)));
    EXPECT_FALSE(mask.contains(QPoint(370, 199)));

    scene.setMode(NotchMode::folded());
    bool sawShown = false;
    for (int i = 0; i < 60; ++i) {
        frame();
        expectShownAsTheMotionSays("closing");
        sawShown |= card->isVisibleTo(&view);
    }
    EXPECT_TRUE(sawShown);
    EXPECT_FALSE(card->isVisibleTo(&view));
}

TEST_F(NotchViewTest, LabelsArePlainText) {
    const QString markup = u"<b>x</b>"_s;
    show(NotchMode::note(markup), 1.5);
    const QImage image = render();
    const double label = view.motion().wingLayout(view.input()).label;
    const QRect wing(int(label) - 40, 8, 80, 18);
    const QFontMetricsF metrics(NotchScene::labelFont());
    EXPECT_GT(inkedColumns(image, wing), 0.6 * metrics.horizontalAdvance(markup));
    EXPECT_GT(0.6 * metrics.horizontalAdvance(markup), 3 * metrics.horizontalAdvance(u"x"_s));
}
