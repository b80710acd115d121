#include <QTest>

#include "EngineKit/GeminiLive.h"
#include "EngineKit/TavloService.h"
#include "Indicators/FloatingCapsule.h"
#include "Indicators/NotchView.h"
#include "Indicators/OverlayPanel.h"
#include "Platform/AudioInput.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/UI/Surfaces/Pill.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The notched screen of the simulated desktop is 1512 × 982 with its housing in the middle of
// the top edge; a plain screen sits to its right.
const QPointF onNotchedScreen(756, 500);
const QPointF onPlainScreen(2000, 500);

class RecordingCursors final : public CursorStack::Backend {
public:
    void apply(std::optional<Qt::CursorShape>) override {}
};

class PillTest : public Testing::TempHomeTest {
public:
    ManualClock clock;
    SimDesktop desktop{clock};
    FrameTicker ticker{clock};
    Notifications notifications;
    RecordingCursors backend;
    CursorStack cursors{backend};
    std::unique_ptr<Pill> pill;
    int taps = 0;

    void SetUp() override {
        desktop.setScreens({SimDesktop::notchedScreen(), SimDesktop::plainScreen({1512, 0})});
        desktop.movePointer(onNotchedScreen);
        pill = std::make_unique<Pill>(desktop, clock, ticker, notifications, cursors,
                                      ScreenSpace(QRectF(0, 0, 1512, 982)));
    }

    void openNotch() {
        desktop.movePointer(onNotchedScreen);
        ASSERT_TRUE(pill->notch().show(NotchMode::listening()));
    }
    NotchMode::Kind notchMode() const { return pill->notch().scene.mode().kind(); }
    bool notchOnScreen() const { return pill->notch().panel() && pill->notch().panel()->isOnScreen(); }
    bool floating() const { return pill->capsule() && pill->capsule()->isOnScreen(); }
    QString floatingText() const {
        if (!floating())
            return {};
        const auto *problem = pill->model.state().as<PillState::Problem>();
        return problem ? problem->text : pill->model.state().describe();
    }
    // Runs the clock in small steps, the way frames would, so settles are reported.
    void run(double seconds) {
        for (int i = 0; i < int(seconds * 20 + 0.5); ++i) {
            clock.advanceSeconds(0.05);
            QCoreApplication::processEvents();
        }
    }
    std::function<void()> counting() {
        return [this] { ++taps; };
    }
};

TEST_F(PillTest, NotchModeOfEachStatus) {
    const QList<Morph> morphs{{u"नमस्ते"_s, u"namaste"_s}};
    const struct {
        PillState state;
        std::optional<NotchMode> mode;
    } cases[] = {
        {PillState::listening(false), NotchMode::listening()},
        {PillState::listening(true), NotchMode::listening()},
        {PillState::transforming(u"Polishing"_s), NotchMode::transforming(u"Polishing"_s)},
        {PillState::respelling(u"Translating"_s, morphs), NotchMode::morphing(morphs)},
        {PillState::done(u"Done"_s, u"See changes"_s), NotchMode::done(u"See changes"_s)},
        {PillState::done(u"No changes needed"_s), NotchMode::note(u"No changes needed"_s)},
        {PillState::writing(), NotchMode::writing()},
        {PillState::problem(u"Oops"_s), std::nullopt},
        {PillState::notice(u"Hi"_s, u"info"_s, u"Open"_s), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state.describe().toStdString());
        EXPECT_EQ(Pill::notchMode(c.state), c.mode);
    }
}

TEST_F(PillTest, RoutingBetweenTheNotchAndTheCapsule) {
    const PillState states[] = {
        PillState::listening(false),
        PillState::transforming(u"Polishing"_s),
        PillState::respelling(u"Translating"_s, {}),
        PillState::done(u"Done"_s, u"See changes"_s),
        PillState::done(u"No changes needed"_s),
        PillState::problem(u"Oops"_s),
        PillState::notice(u"Hi"_s, u"info"_s),
    };
    for (const bool open : {true, false}) {
        for (const PillState &state : states) {
            for (const bool withTap : {false, true}) {
                SCOPED_TRACE((state.describe() + (open ? u" on an open notch"_s : u" on a plain screen"_s) +
                              (withTap ? u" with a tap"_s : u""_s))
                                 .toStdString());
                TearDown();
                SetUp();
                if (open)
                    openNotch();
                else
                    desktop.movePointer(onPlainScreen);
                pill->show(state, std::nullopt, withTap ? counting() : std::function<void()>());
                run(1);
                const bool atNotch = open && Pill::notchMode(state).has_value();
                EXPECT_EQ(floating(), !atNotch);
                EXPECT_EQ(pill->model.state(), atNotch ? PillState() : state);
                if (atNotch) {
                    EXPECT_EQ(pill->notch().scene.mode(), *Pill::notchMode(state));
                    EXPECT_EQ(pill->hasTapAction(), withTap);
                } else {
                    EXPECT_TRUE(!notchOnScreen() || notchMode() == NotchMode::Kind::folded) << "the notch folds";
                    ASSERT_TRUE(pill->pillFrame());
                    EXPECT_EQ(*pill->pillFrame(), pill->capsule()->frame());
                }
            }
        }
    }
}

TEST_F(PillTest, AClickOnTheNotchsOfferHidesEverythingBeforeTheTapRuns) {
    openNotch();
    bool hiddenFirst = false;
    pill->show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5), [&] {
        ++taps;
        hiddenFirst = !pill->hasTapAction() && notchMode() == NotchMode::Kind::folded;
    });
    ASSERT_EQ(notchMode(), NotchMode::Kind::done);
    QWidget &view = *pill->notch().view();
    const QPointF at(472.5 + pill->notch().scene.sideWidth() / 2, 18);
    const QPointF global = view.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view, &release);
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(hiddenFirst);
    EXPECT_EQ(clock.pendingTimers() > 0, true) << "the fold still settles";
    run(2);
    EXPECT_FALSE(notchOnScreen());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PillTest, FailureTexts) {
    const auto signedOut = TavloService::ServiceError::signedOut();
    const std::runtime_error offline("The Internet connection appears to be offline.");
    const TavloService::Error internet(u"No Internet here"_s);
    const TavloService::Error shouting(u"OFFLINE"_s);
    const auto unreachable = TavloService::ServiceError::network(u"timed out"_s);
    const GeminiLiveError live(GeminiLiveError::Kind::server, u"quota"_s);
    const AudioError microphone(u"pulse"_s, 3, u"The microphone is busy."_s);
    const std::runtime_error invalidUtf8("bad \xff bytes");
    const struct {
        const char *name;
        QString what;
        const std::exception &error;
        QString text;
        double seconds;
        bool opensSettings;
    } cases[] = {
        {"signed out, dictation", u"Dictation"_s, signedOut, u"Sign in to Tavlo to use dictation."_s, 4, true},
        {"signed out, a transform", u"Polish"_s, signedOut, u"Sign in to Tavlo to use transforms."_s, 4, true},
        {"offline", u"Dictation"_s, offline, u"Dictation failed: no internet connection."_s, 5, false},
        {"Internet", u"Dictation"_s, internet, u"Dictation failed: no internet connection."_s, 5, false},
        {"OFFLINE is not offline", u"Polish"_s, shouting, u"Polish failed: OFFLINE"_s, 5, false},
        {"any other", u"Polish"_s, unreachable, u"Polish failed: "_s + unreachable.description(), 5, false},
        {"live session", u"Dictation"_s, live, u"Dictation failed: The speech service reported: quota"_s, 5, false},
        {"microphone", u"Dictation"_s, microphone, u"Dictation failed: The microphone is busy."_s, 5, false},
        {"invalid UTF-8", u"Polish"_s, invalidUtf8, u"Polish failed: bad \uFFFD bytes"_s, 5, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy opened(&notifications, &Notifications::tavloOpenSettings);
        pill->showFailure(c.what, c.error);
        EXPECT_EQ(floatingText(), c.text);
        EXPECT_EQ(pill->hideAfter(), Clock::seconds(c.seconds));
        EXPECT_EQ(opened.count(), c.opensSettings ? 1 : 0);
        run(c.seconds - 0.1);
        EXPECT_TRUE(floating());
        run(0.2);
        EXPECT_FALSE(floating());
    }
}

TEST_F(PillTest, CancelledFoldsAnOpenNotchElseSaysSo) {
    const std::function<void(PillTest &)> openings[] = {
        [](PillTest &t) { t.openNotch(); },
        [](PillTest &t) {
            t.openNotch();
            t.pill->show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5), t.counting());
        },
        [](PillTest &t) {
            t.openNotch();
            ASSERT_TRUE(t.pill->notch().open(new QWidget, NotchMode::changes(u"Polish"_s)));
        },
        [](PillTest &t) {
            t.openNotch();
            t.pill->notch().show(NotchMode::peek());
        },
    };
    for (const auto &open : openings) {
        TearDown();
        SetUp();
        open(*this);
        pill->showCancelled();
        EXPECT_EQ(notchMode(), NotchMode::Kind::folded);
        EXPECT_FALSE(floating());
        EXPECT_FALSE(pill->hasTapAction());
        run(2);
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }

    for (const bool plainScreen : {false, true}) {
        TearDown();
        SetUp();
        if (plainScreen)
            desktop.movePointer(onPlainScreen);
        pill->showCancelled();
        EXPECT_EQ(floatingText(), u"Cancelled"_s);
        EXPECT_EQ(pill->hideAfter(), Clock::milliseconds(1200));
        run(1.25);
        EXPECT_FALSE(floating());
        EXPECT_EQ(clock.pendingTimers(), 0u);
    }
}

TEST_F(PillTest, NothingHeardShakesAnOpenNotchElseSaysSo) {
    openNotch();
    pill->show(PillState::writing(), std::nullopt, counting());
    int pulses = 0;
    pill->notch().onHaptic = [&] { ++pulses; };
    pill->showNothingHeard();
    EXPECT_FALSE(floating());
    EXPECT_FALSE(pill->hasTapAction());
    run(2);
    EXPECT_EQ(pulses, 4);
    EXPECT_FALSE(notchOnScreen());
    EXPECT_FALSE(floating());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    pill->showNothingHeard();
    EXPECT_EQ(floatingText(), u"Didn't catch that."_s);
    EXPECT_EQ(pill->hideAfter(), Clock::seconds(2));
    run(2.05);
    EXPECT_FALSE(floating());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PillTest, InsertedTakesTheCapsuleAwayOrLetsTheNotchClose) {
    desktop.movePointer(onPlainScreen);
    pill->show(PillState::listening(false), std::nullopt, counting());
    ASSERT_TRUE(floating());
    pill->showInserted();
    EXPECT_FALSE(floating());
    EXPECT_FALSE(notchOnScreen());
    EXPECT_FALSE(pill->hasTapAction());
    EXPECT_EQ(clock.pendingTimers(), 0u);

    openNotch();
    pill->showInserted();
    EXPECT_EQ(notchMode(), NotchMode::Kind::finished);
    run(3);
    EXPECT_FALSE(notchOnScreen());
    EXPECT_FALSE(floating());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PillTest, HoverHoldsTheStatusAndLeavingGivesItTwoSeconds) {
    pill->show(PillState::problem(u"Oops"_s), Clock::seconds(5));
    run(4);
    pill->capsule()->onHover(true);
    EXPECT_EQ(cursors.top(), Qt::OpenHandCursor);
    run(6);
    EXPECT_TRUE(floating()) << "hovered at 10 s";
    pill->capsule()->onHover(false);
    EXPECT_TRUE(cursors.isEmpty());
    run(1.9);
    EXPECT_TRUE(floating());
    run(0.2);
    EXPECT_FALSE(floating()) << "gone at 12 s";
    EXPECT_EQ(clock.pendingTimers(), 0u);

    pill->show(PillState::problem(u"Stays"_s));
    pill->capsule()->onHover(true);
    pill->capsule()->onHover(false);
    run(30);
    EXPECT_TRUE(floating());
    EXPECT_EQ(pill->hideAfter(), std::nullopt);
    pill->hide();
    EXPECT_FALSE(floating());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(PillTest, TakingAHoveredCapsuleAwayEndsItsHover) {
    const std::function<void(PillTest &)> takeAway[] = {
        // a click runs the tap, which hides
        [](PillTest &t) { t.pill->capsule()->onClick(); },
        // a notch status replaces the capsule
        [](PillTest &t) {
            t.openNotch();
            t.pill->show(PillState::transforming(u"Polishing"_s));
        },
    };
    for (const auto &away : takeAway) {
        TearDown();
        SetUp();
        taps = 0;
        pill->show(PillState::problem(u"Click me"_s), std::nullopt, counting());
        pill->capsule()->onHover(true);
        away(*this);
        EXPECT_FALSE(floating());
        EXPECT_FALSE(pill->model.hovering());
        EXPECT_TRUE(cursors.isEmpty());
        pill->capsule()->onHover(false); // a late leave changes nothing
        EXPECT_TRUE(cursors.isEmpty());

        desktop.movePointer(onPlainScreen);
        pill->notch().fold();
        pill->show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5));
        ASSERT_TRUE(floating());
        run(5.05);
        EXPECT_FALSE(floating());
        EXPECT_TRUE(cursors.isEmpty());
    }
}

TEST_F(PillTest, LevelIsSmoothedForTheCapsuleAndRawForTheNotch) {
    QSignalSpy changed(&pill->model, &PillModel::levelChanged);
    pill->setLevel(0);
    EXPECT_EQ(changed.count(), 0) << "an equal result";
    float expected = 0;
    for (const double closedForm : {0.4, 0.64, 0.784}) {
        pill->setLevel(1);
        expected = 0.4f + 0.6f * expected;
        EXPECT_NEAR(pill->model.level(), closedForm, 1e-6);
        EXPECT_EQ(pill->model.level(), expected);
        EXPECT_EQ(pill->notch().scene.level, 1.0f);
    }
    EXPECT_EQ(changed.count(), 3);
    pill->setLevel(0.25f);
    EXPECT_EQ(pill->notch().scene.level, 0.25f);
}

// Where the capsule's centre sits on a screen's visible frame, as fractions from its lower left.
QPointF fractions(const QRectF &capsule, const Screen &screen) {
    const QRectF &visible = screen.visibleFrame;
    return {(capsule.center().x() - visible.left()) / visible.width(),
            (capsule.center().y() - visible.top()) / visible.height()};
}

// A message of thousands of characters makes a capsule no longer than the screen it shows on: its
// text wraps to two lines and ends in an ellipsis, both rounded ends on screen. Shown again on
// another screen, it takes that screen's width.
TEST_F(PillTest, ALongMessageIsBoundedToItsScreen) {
    QString message;
    while (message.size() < 5000)
        message += u"The server said something very long about what went wrong. "_s;
    for (const QPointF &pointer : {onNotchedScreen, onPlainScreen, onNotchedScreen}) {
        SCOPED_TRACE(testing::Message() << pointer.x());
        desktop.movePointer(pointer);
        pill->show(PillState::problem(message));
        ASSERT_TRUE(floating());
        const Screen screen =
            pointer == onPlainScreen ? SimDesktop::plainScreen({1512, 0}) : SimDesktop::notchedScreen();
        const QRectF frame = pill->capsule()->frame();
        EXPECT_TRUE(screen.visibleFrame.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_GT(frame.width(), screen.visibleFrame.width() * 0.9) << "as wide as the screen lets it be";
        // two lines high, no more
        EXPECT_LT(frame.height(), 2 * 44);
        EXPECT_GT(frame.height(), 44);
    }
}

TEST_F(PillTest, TheDroppedCentreIsRemembered) {
    desktop.movePointer(onPlainScreen);
    pill->show(PillState::problem(u"Drag me"_s));
    const Screen plain = SimDesktop::plainScreen({1512, 0});
    const Screen notched = SimDesktop::notchedScreen();
    ASSERT_TRUE(plain.frame.contains(pill->capsule()->frame().center()));

    // dropped about a quarter across and a quarter up (the window lands on whole pixels)
    QRectF dropped = pill->capsule()->frame();
    dropped.moveCenter({plain.visibleFrame.left() + plain.visibleFrame.width() / 4,
                        plain.visibleFrame.top() + plain.visibleFrame.height() / 4});
    pill->capsule()->setFrame(dropped);
    dropped = pill->capsule()->frame();
    pill->capsule()->onDragEnd();
    const QPointF expected = fractions(dropped, plain);
    const QVariantList saved = UserDefaults().value(u"pillCenter"_s).toList();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_DOUBLE_EQ(saved[0].toDouble(), expected.x());
    EXPECT_DOUBLE_EQ(saved[1].toDouble(), expected.y());
    EXPECT_EQ(pill->pillFrame(), dropped);

    // the next show on the other screen: the same fractions there, to the pixel
    desktop.movePointer({100, 100});
    pill->show(PillState::problem(u"Drag me"_s));
    const QPointF there = fractions(pill->capsule()->frame(), notched);
    EXPECT_NEAR(there.x(), expected.x(), 1 / notched.visibleFrame.width());
    EXPECT_NEAR(there.y(), expected.y(), 1 / notched.visibleFrame.height());
}

TEST_F(PillTest, TheCentreFromTheSettingsFileAndWithoutIt) {
    // what the file holds after a restart: a list the settings give back as strings
    const QString file = UserDefaults().fileName();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("[General]\npillCenter=0.5, 0.25\n");
    }
    UserDefaults().sync();
    desktop.movePointer({100, 100});
    const Screen notched = SimDesktop::notchedScreen();
    pill->show(PillState::problem(u"Here"_s));
    const QPointF there = fractions(pill->capsule()->frame(), notched);
    EXPECT_NEAR(there.x(), 0.5, 1 / notched.visibleFrame.width());
    EXPECT_NEAR(there.y(), 0.25, 1 / notched.visibleFrame.height());
    pill->hide();

    UserDefaults().remove(u"pillCenter"_s);
    pill->show(PillState::problem(u"Here"_s));
    const QRectF placed = pill->capsule()->frame();
    EXPECT_NEAR(placed.center().x(), notched.visibleFrame.center().x(), 0.5) << "top centre";
    EXPECT_NEAR(placed.bottom(), notched.visibleFrame.bottom() - 6, 0.5) << "6 pt under the top";
}

TEST_F(PillTest, TimersAndTheNotchTapDoNothingOnceThePillIsGone) {
    openNotch();
    pill->show(PillState::done(u"Done"_s, u"See changes"_s), Clock::seconds(5), counting());
    ASSERT_GT(clock.pendingTimers(), 0u);
    NotchIndicator *notch = &pill->notch();
    QWidget *view = notch->view();
    const QPointer<QWidget> watched(view);
    pill.reset();
    EXPECT_TRUE(watched.isNull()) << "the notch and its view went with the pill";
    run(10);
    EXPECT_EQ(taps, 0);
}

} // namespace
