#include "Indicators/FloatingCapsule.h"

#include "Fonts/UIFont.h"
#include "Indicators/AiOrb.h"
#include "Indicators/Api/PillState.h"
#include "Indicators/PillHostingView.h"
#include "Indicators/PillView.h"
#include "LumettesKit/Lumette.h"
#include "Platform/Sim/SimDesktop.h"
#include "Testing/Images/ImageCompare.h"
#include "Testing/ManualClock.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

namespace {

class RecordingCursors final : public CursorStack::Backend {
public:
    void apply(std::optional<Qt::CursorShape> shape) override { applied = shape; }
    std::optional<Qt::CursorShape> applied;
};

// One capsule on the simulated desktop, on a manual clock so every animation stands still.
class CapsuleFixture : public ::testing::Test {
protected:
    ManualClock clock;
    FrameTicker ticker{clock};
    SimDesktop desktop{clock};
    RecordingCursors backend;
    CursorStack cursors{backend};
    PillModel model;

    std::unique_ptr<FloatingCapsule> makeCapsule() {
        auto capsule = std::make_unique<FloatingCapsule>(model, desktop.overlays(), cursors, ticker,
                                                         ScreenSpace(QRectF(0, 0, 1440, 900)));
        capsule->setFrame(QRectF(QPointF(100, 700), capsule->fittedSize()));
        return capsule;
    }

    QSizeF fitted(const PillState &state) {
        model.setState(state);
        return makeCapsule()->fittedSize();
    }
};

TEST_F(CapsuleFixture, ListeningIsTheOrbAndTheShadowMargin) {
    EXPECT_EQ(fitted(PillState::listening(false)), QSizeF(58, 58));
    EXPECT_EQ(fitted(PillState::listening(true)), QSizeF(58, 58));
    // the orb from the model's level, following it
    model.setLevel(0.5f);
    auto capsule = makeCapsule();
    ASSERT_TRUE(capsule->view().orb());
    EXPECT_EQ(capsule->view().orb()->level(), 0.5f);
    model.setLevel(0.25f);
    EXPECT_EQ(capsule->view().orb()->level(), 0.25f);
}

// A message of thousands of characters: X can't place a window 60,000 px wide ending at the
// screen's right edge (Qt's xcb clamps to 16 bits). The frame stays; the window is its part on
// the screens, with the capsule shifted inside it.
TEST_F(CapsuleFixture, AFrameBeyondWhatXPlacesKeepsItsGeometry) {
    auto capsule = makeCapsule();
    QRect screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens |= screen->geometry();
    ASSERT_FALSE(screens.isEmpty());
    const QRectF frame(screens.right() + 1 - 60000, 700, 60000, 44);
    capsule->setFrame(frame);
    EXPECT_EQ(capsule->frame(), frame);
    const QRect window = capsule->panel().geometry();
    EXPECT_TRUE(screens.contains(window)) << window.x() << "," << window.y() << " " << window.width();
    EXPECT_EQ(window.right(), screens.right());
    const QPoint end = capsule->host().mapTo(&capsule->panel(), QPoint(capsule->host().width(), 0));
    EXPECT_EQ(window.x() + end.x(), screens.right() + 1) << "the capsule ends at the frame's right edge";

    // back on the screen: the window is the frame again
    const QRectF small(100, 700, 200, 44);
    capsule->setFrame(small);
    EXPECT_EQ(capsule->frame(), small);
    EXPECT_EQ(capsule->panel().frame(), small);
    EXPECT_EQ(capsule->host().pos(), QPoint(0, 0));
}

TEST_F(CapsuleFixture, UntilFittedTheWindowIsTwoHundredByFortyFour) {
    FloatingCapsule capsule(model, desktop.overlays(), cursors, ticker, ScreenSpace(QRectF(0, 0, 1440, 900)));
    EXPECT_EQ(capsule.frame().size(), QSizeF(200, 44));
}

TEST_F(CapsuleFixture, TextsArePlainAndProblemsShowTwoLines) {
    const QFontMetricsF metrics(UIFont::system(PillView::fontPixelSize, QFont::Medium));
    // markup is drawn as its characters: the capsule is wider by exactly the tags' advance
    const QSizeF marked = fitted(PillState::problem(u"<b>x</b>"_s));
    const QSizeF plain = fitted(PillState::problem(u"x"_s));
    EXPECT_NEAR(marked.width() - plain.width(),
                metrics.horizontalAdvance(u"<b>x</b>"_s) - metrics.horizontalAdvance(u"x"_s), 1.0);
    EXPECT_EQ(marked.height(), plain.height());

    const QSizeF one = fitted(PillState::notice(u"First"_s, u"gearshape"_s));
    const QSizeF two = fitted(PillState::notice(u"First\nSecond"_s, u"gearshape"_s));
    const QSizeF three = fitted(PillState::notice(u"First\nSecond\nThird"_s, u"gearshape"_s));
    EXPECT_GT(two.height(), one.height());
    EXPECT_EQ(three.height(), two.height());
    EXPECT_EQ(fitted(PillState::problem(u"a\nb\nc\nd"_s)).height(), fitted(PillState::problem(u"a\nb"_s)).height());
    // a long line stays one line, as wide as it is
    const QString line = u"Dictation failed: the server took too long to answer, try again"_s;
    EXPECT_EQ(fitted(PillState::problem(line)).height(), plain.height());
    EXPECT_GE(fitted(PillState::problem(line)).width(),
              2 * PillView::outerMargin + 2 * PillView::paddingX + metrics.horizontalAdvance(line));
}

void press(QWidget &widget, QEvent::Type type, QPointF global, Qt::MouseButtons buttons) {
    const QPointF local = widget.mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST_F(CapsuleFixture, PressesOnTheHostAreClicksOrDrags) {
    model.setState(PillState::problem(u"Cancelled"_s));
    auto capsule = makeCapsule();
    int clicks = 0, drags = 0;
    capsule->onClick = [&] { ++clicks; };
    capsule->onDragEnd = [&] { ++drags; };
    capsule->orderFront();
    PillHostingView &host = capsule->host();
    const QPoint origin = capsule->panel().pos();
    const QPointF at = host.mapToGlobal(QPointF(40, 30));

    press(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_EQ(backend.applied, Qt::ClosedHandCursor);
    // events carry whole pixels here: 2.83 pt diagonally
    press(host, QEvent::MouseMove, at + QPointF(2, 2), Qt::LeftButton);
    EXPECT_EQ(capsule->panel().pos(), origin);
    press(host, QEvent::MouseButtonRelease, at + QPointF(2, 2), Qt::NoButton);
    EXPECT_EQ(backend.applied, std::nullopt);
    EXPECT_EQ(clicks, 1);

    press(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    press(host, QEvent::MouseMove, at + QPointF(0, 3), Qt::LeftButton);
    EXPECT_EQ(capsule->panel().pos(), origin + QPoint(0, 3));
    press(host, QEvent::MouseMove, at + QPointF(30, 40), Qt::LeftButton);
    EXPECT_EQ(capsule->panel().pos(), origin + QPoint(30, 40));
    press(host, QEvent::MouseButtonRelease, at + QPointF(30, 40), Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drags, 1);

    // ordered out mid-press: the hand goes, and the release that may still come reports nothing
    press(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_EQ(backend.applied, Qt::ClosedHandCursor);
    capsule->orderOut();
    EXPECT_EQ(backend.applied, std::nullopt);
    EXPECT_TRUE(cursors.isEmpty());
    press(host, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drags, 1);
}

// The window manager moved the capsule and Qt never heard of it: a drag goes on from where the
// capsule is on screen, and its frame is where it was dropped.
TEST_F(CapsuleFixture, ADragStartsWhereTheDisplayHasTheCapsule) {
    model.setState(PillState::problem(u"Cancelled"_s));
    auto capsule = makeCapsule();
    int drags = 0;
    capsule->onDragEnd = [&] { ++drags; };
    capsule->orderFront();
    PillHostingView &host = capsule->host();
    const QPoint told = capsule->panel().geometry().topLeft();
    const QPoint onScreen = told + QPoint(150, -60);
    desktop.moveOverlay(*capsule->panel().windowHandle(), onScreen);
    EXPECT_EQ(capsule->panel().position(), onScreen);

    // the pointer is where the user sees the capsule
    const QPointF at = QPointF(onScreen) + QPointF(40, 30);
    press(host, QEvent::MouseButtonPress, at, Qt::LeftButton);
    press(host, QEvent::MouseMove, at + QPointF(30, 40), Qt::LeftButton);
    EXPECT_EQ(capsule->panel().geometry().topLeft(), onScreen + QPoint(30, 40));
    press(host, QEvent::MouseButtonRelease, at + QPointF(30, 40), Qt::NoButton);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(capsule->panel().toPixels(capsule->frame()).topLeft(), onScreen + QPoint(30, 40));
}

TEST_F(CapsuleFixture, HoverIsTheCapsuleShapeNotTheShadowMargin) {
    model.setState(PillState::problem(u"Cancelled"_s));
    auto capsule = makeCapsule();
    QList<bool> reported;
    capsule->onHover = [&](bool on) { reported.append(on); };
    capsule->orderFront();
    PillView &view = capsule->view();
    const auto move = [&](QPointF local) {
        QMouseEvent event(QEvent::MouseMove, local, view.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    const QRectF capsuleRect = view.capsuleRect();
    move({5, 5});                                // the margin
    move(capsuleRect.topLeft() + QPointF(1, 1)); // the rounded corner's outside
    move(capsuleRect.center());
    move(capsuleRect.center() + QPointF(3, 0));
    move({capsuleRect.right() + 4, capsuleRect.center().y()});
    EXPECT_EQ(reported, (QList<bool>{true, false}));
}

TEST_F(CapsuleFixture, WindowShapeFollowsTheCompositor) {
    model.setState(PillState::problem(u"Cancelled"_s));
    desktop.setCompositing(false);
    auto capsule = makeCapsule();
    capsule->orderFront();
    const QRectF rect = capsule->view().capsuleRect();
    ASSERT_FALSE(capsule->panel().isTranslucent());
    const QRegion mask = capsule->panel().mask();
    EXPECT_TRUE(mask.contains(rect.center().toPoint()));
    EXPECT_FALSE(mask.contains(rect.topLeft().toPoint()));
    EXPECT_FALSE(mask.contains(QPoint(2, 2)));
    // clicks only on the capsule, with or without a compositor
    const auto input = desktop.inputRegion(*capsule->panel().windowHandle());
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->contains(rect.center().toPoint()));
    EXPECT_FALSE(input->contains(QPoint(2, 2)));

    model.setState(PillState::listening(false));
    capsule->setFrame(QRectF(QPointF(100, 700), capsule->fittedSize()));
    EXPECT_TRUE(capsule->panel().mask().contains(QPoint(29, 29)));
    EXPECT_FALSE(capsule->panel().mask().contains(QPoint(12, 12))); // outside the orb's circle

    capsule->orderOut();
    desktop.setCompositing(true);
    capsule->orderFront();
    EXPECT_TRUE(capsule->panel().isTranslucent());
    EXPECT_TRUE(capsule->panel().mask().isEmpty());
}

// --- Pictures -------------------------------------------------------------------------------

struct Look {
    const char *name;
    PillState state;
};

void PrintTo(const Look &look, std::ostream *os) { *os << look.name; }

class CapsuleLooks : public CapsuleFixture, public ::testing::WithParamInterface<std::tuple<Look, bool>> {};

// The capsule over a light page (white text must stay readable on it), at ratio 2.
QImage picture(PillView &view, bool translucent) {
    constexpr qreal ratio = 2;
    QImage image(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xF2, 0xF2, 0xF2));
    // without a compositor the window is cut to the capsule: the page shows around it
    const QRegion region =
        translucent ? QRegion(view.rect()) : QRegion(view.capsuleShape().toFillPolygon().toPolygon());
    // render() puts the region's bounding box at the target offset
    view.render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
    return image;
}

TEST_P(CapsuleLooks, MatchesGolden) {
    const auto &[look, hovered] = GetParam();
    model.setState(look.state);
    model.setLevel(0.6f);
    model.setHovering(hovered);
    PillView view(model, ticker);
    orbFrozenTime(&view, 3.0);
    view.resize(view.sizeHint());
    view.show();
    // a few frames, so the orb follows the level and the shimmer and wave move on a little
    for (int i = 0; i < 30; ++i)
        clock.advance(FrameTicker::period);
    const QString name =
        u"capsule-%1%2@2x.png"_s.arg(QString::fromLatin1(look.name), hovered ? u"-hover"_s : QString());
    EXPECT_TRUE(ImageCompare::matchesGolden(picture(view, true), TAVLO_GOLDEN("") + name));
}

INSTANTIATE_TEST_SUITE_P(
    States, CapsuleLooks,
    ::testing::Combine(
        ::testing::Values(Look{"listening", PillState::listening(false)},
                          Look{"transforming", PillState::transforming(u"Polishing"_s)},
                          Look{"respelling", PillState::respelling(u"Translating"_s, {Morph{u"Hallo"_s, u"Hello"_s}})},
                          Look{"done", PillState::done(u"Done"_s, u"See changes"_s)},
                          Look{"problem", PillState::problem(u"Dictation failed: no internet connection."_s)},
                          Look{"notice",
                               PillState::notice(u"Tavlo can't reach your microphone.\nCheck the input device."_s,
                                                 u"gearshape"_s, u"Open Settings"_s)},
                          Look{"writing", PillState::writing()}),
        ::testing::Bool()),
    [](const auto &row) {
        return std::string(std::get<0>(row.param).name) + (std::get<1>(row.param) ? "Hovered" : "");
    });

TEST_F(CapsuleFixture, OpaqueFallbackMatchesGolden) {
    model.setState(PillState::problem(u"Dictation failed: no internet connection."_s));
    model.setHovering(true);
    PillView view(model, ticker);
    view.setTranslucent(false);
    view.resize(view.sizeHint());
    view.show();
    EXPECT_TRUE(ImageCompare::matchesGolden(picture(view, false), TAVLO_GOLDEN("capsule-problem-opaque@2x.png")));
}

} // namespace

namespace {

TEST_F(CapsuleFixture, TheHoverRimShowsOnGlassOnly) {
    for (const PillState &state : {PillState::problem(u"Cancelled"_s), PillState::listening(false)}) {
        SCOPED_TRACE(state.describe().toStdString());
        model.setState(state);
        PillView view(model, ticker);
        orbFrozenTime(&view, 3.0);
        view.resize(view.sizeHint());
        model.setHovering(false);
        const QImage plain = picture(view, true);
        model.setHovering(true);
        const QImage hovered = picture(view, true);
        const bool listening = state.kind() == PillState::Case::listening;
        EXPECT_EQ(plain == hovered, listening);
        if (!listening) {
            // the top edge's first device row: the white rim at 0.35 over the glass's own rim
            const QRectF capsule = view.capsuleRect();
            const QPoint edge(int(capsule.center().x() * 2), int(capsule.top() * 2));
            EXPECT_GT(qGray(hovered.pixel(edge)), qGray(plain.pixel(edge)) + 20);
        }
    }
}

// A message longer than the screen: the capsule keeps to the width it is given, both rounded
// ends drawn, the text on two lines and cut with an ellipsis; the action keeps its room.
TEST_F(CapsuleFixture, ALongMessageWrapsAndIsCutWithinTheWidthLimit) {
    QString message;
    while (message.size() < 5000)
        message += u"The server answered with a message far longer than any screen. "_s;
    model.setState(PillState::notice(message, u"gearshape"_s, u"Open Settings"_s));
    PillView view(model, ticker);
    view.show(); // on screen, as the capsule's view is when it moves to another screen
    const int natural = view.sizeHint().width();
    view.setWidthLimit(460);
    EXPECT_LE(view.sizeHint().width(), 460);
    EXPECT_GT(view.sizeHint().width(), 400);
    EXPECT_LT(view.sizeHint().width(), natural);
    view.setWidthLimit(std::nullopt);
    EXPECT_EQ(view.sizeHint().width(), natural);
    // another limit, and another again (the capsule moved to another screen)
    view.setWidthLimit(460);
    view.setWidthLimit(600);
    EXPECT_LE(view.sizeHint().width(), 600);
    EXPECT_GT(view.sizeHint().width(), 540);
    view.setWidthLimit(460);
    EXPECT_LE(view.sizeHint().width(), 460);

    // a short message is as wide as it is, limit or not
    model.setState(PillState::problem(u"Dictation failed: no internet connection."_s));
    const int shortWidth = view.sizeHint().width();
    view.setWidthLimit(460);
    EXPECT_EQ(view.sizeHint().width(), shortWidth);

    model.setState(PillState::notice(message, u"gearshape"_s, u"Open Settings"_s));
    view.resize(view.sizeHint());
    view.show();
    EXPECT_TRUE(ImageCompare::matchesGolden(picture(view, true), TAVLO_GOLDEN("capsule-notice-long@2x.png")));
}

} // namespace
