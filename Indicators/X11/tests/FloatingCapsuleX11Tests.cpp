// The floating capsule on the private X desktop: the real backend's screens and overlays,
// openbox as the window manager, the GTK helper as the user's application and FakeUser as the user.
#include "Indicators/CapsulePlacement.h"
#include "Indicators/FloatingCapsule.h"
#include "Indicators/PillView.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/Desktop/PrivateDesktop.h"
#include "Testing/Desktop/SharedDesktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>

using namespace Testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

void settle(int ms = 300) {
    QElapsedTimer timer;
    timer.start();
    processEventsUntil([&] { return timer.elapsed() >= ms; }, ms + 1000);
}

class FloatingCapsuleX11 : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_gtk = userTypingInGtk(desktop(), *m_user);
        ASSERT_TRUE(m_gtk);
        m_ticker = std::make_unique<FrameTicker>(Clock::system());
        m_capsule = std::make_unique<FloatingCapsule>(m_model, m_desktop->overlays(), m_cursors, *m_ticker);
        m_capsule->onClick = [this] { ++m_clicks; };
        m_capsule->onDragEnd = [this] { ++m_drags; };
    }
    void TearDown() override {
        m_x11.reset();
        m_capsule.reset();
        m_ticker.reset();
        m_gtk.reset();
        X11BackendTest::TearDown();
        if (sharedDesktop())
            desktop().stopCompositor();
    }

    // Shows `state` where the placement puts it, and waits until it is drawn.
    void show(const PillState &state, std::optional<QPointF> saved = std::nullopt) {
        m_model.setState(state);
        Screens &screens = m_desktop->screens();
        const auto frame = CapsulePlacement::place(screens.list(), screens.pointerLocation(), screens.mainScreen(),
                                                   m_capsule->fittedSize(), saved);
        ASSERT_TRUE(frame);
        m_capsule->setFrame(*frame);
        m_capsule->orderFront();
        ASSERT_TRUE(processEventsUntil([&] { return m_capsule->panel().windowHandle()->isExposed(); }));
        // The server has the window where it was put. Qt may not know it: the window manager
        // moves its frame there after the map without telling the window, and Qt can be left with
        // the frame's first place (0,0) for good.
        const QRect wanted = m_capsule->panel().toPixels(*frame);
        ASSERT_TRUE(processEventsUntil([&] { return serverGeometry() == wanted; }))
            << "the capsule never came to where it was put: server " << serverGeometry().x() << ","
            << serverGeometry().y() << " " << serverGeometry().width() << "x" << serverGeometry().height()
            << ", wanted " << wanted.x() << "," << wanted.y() << " " << wanted.width() << "x" << wanted.height();
        m_user->sync();
        settle();
    }

    // Presses on `start`, drags by `offset` in ten steps, each once the capsule window has come
    // to its place on the server (from `origin`), and releases: the drag has ended.
    void dragBy(QPoint start, QPoint offset, QPoint origin) {
        ASSERT_TRUE(m_user->pressButton());
        for (int step = 1; step <= 10; ++step) {
            const QPoint moved = offset * step / 10;
            ASSERT_TRUE(m_user->movePointer(start.x() + moved.x(), start.y() + moved.y()));
            ASSERT_TRUE(processEventsUntil([&] { return serverGeometry().topLeft() == origin + moved; }))
                << "step " << step << ": the capsule is at " << serverGeometry().x() << "," << serverGeometry().y()
                << ", not at " << (origin + moved).x() << "," << (origin + moved).y();
        }
        ASSERT_TRUE(m_user->releaseButton());
        ASSERT_TRUE(processEventsUntil([&] { return m_drags == 1; }, 3000)) << "the drag never ended";
    }

    // The capsule window's place on the root, as the server has it (none while it can't be read).
    QRect serverGeometry() {
        if (!m_x11)
            m_x11 = openBackendConnection(desktop());
        const auto window = std::uint32_t(m_capsule->panel().winId());
        return m_x11 ? ::serverGeometry(*m_x11, window).value_or(QRect()) : QRect();
    }

    QImage grabScreen(const QRect &rect) {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
            .toImage();
    }

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<FieldsClient> m_gtk;
    OverrideCursorBackend m_cursorBackend;
    CursorStack m_cursors{m_cursorBackend};
    std::unique_ptr<FrameTicker> m_ticker;
    PillModel m_model;
    std::unique_ptr<FloatingCapsule> m_capsule;
    int m_clicks = 0;
    int m_drags = 0;
};

} // namespace

TEST_F(FloatingCapsuleX11, AProblemShowsSixPointsUnderTheTopOfTheWorkArea) {
    // a panel along the top edge makes the work area start 30 px down
    QWindow dock;
    dock.setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    dock.setGeometry(0, 0, 200, 30);
    dock.create();
    auto xprop = desktop().spawn(u"xprop"_s, {u"-id"_s, QString::number(dock.winId()), u"-f"_s,
                                              u"_NET_WM_STRUT_PARTIAL"_s, u"32c"_s, u"-set"_s,
                                              u"_NET_WM_STRUT_PARTIAL"_s, u"0, 0, 30, 0, 0, 0, 0, 0, 0, 199, 0, 0"_s});
    ASSERT_TRUE(xprop);
    dock.show();
    while (xprop->readLine(5s)) {
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(processEventsUntil([&] {
        const auto list = m_desktop->screens().list();
        return !list.isEmpty() && list[0].visibleFrame.height() == screen.height() - 30;
    })) << "the work area never shrank";

    show(PillState::problem(u"Dictation failed: no internet connection."_s));
    const QRect placed = serverGeometry();
    EXPECT_EQ(placed.size(), m_capsule->fittedSize().toSize());
    EXPECT_EQ(placed.top(), 30 + 6);
    EXPECT_NEAR(placed.center().x(), screen.center().x(), 1);
}

TEST_F(FloatingCapsuleX11, AClickLeavesTheFocusInTheFieldAndADragMovesAndSaves) {
    show(PillState::problem(u"Cancelled"_s));
    const QRect before = serverGeometry();
    const QPoint start = before.center();

    ASSERT_TRUE(m_user->movePointer(start.x(), start.y()));
    // Drawn is not yet clickable: openbox shapes the frame from the capsule's input region after
    // the map.
    const auto window = std::uint32_t(m_capsule->panel().winId());
    ASSERT_TRUE(processEventsUntil([&] { return m_user->clickReaches(window, start.x(), start.y()); }));
    ASSERT_TRUE(m_user->click());
    EXPECT_TRUE(processEventsUntil([&] { return m_clicks == 1; }, 3000)) << "the click never came";
    settle(200);
    const std::optional<QJsonObject> dump = m_gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
    EXPECT_EQ(m_user->activeWindow(), m_gtk->window());
    EXPECT_FALSE(m_capsule->panel().isActiveWindow());
    EXPECT_NE(QGuiApplication::focusWindow(), m_capsule->panel().windowHandle());
    EXPECT_EQ(m_drags, 0);

    ASSERT_NO_FATAL_FAILURE(dragBy(start, QPoint(200, 300), before.topLeft()));
    EXPECT_EQ(m_clicks, 1);

    const auto fractions =
        CapsulePlacement::save(m_capsule->frame(), m_desktop->screens().list(), m_desktop->screens().mainScreen());
    ASSERT_TRUE(fractions);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPointF centre = QRectF(serverGeometry()).center();
    EXPECT_NEAR(fractions->x(), centre.x() / screen.width(), 1e-9);
    EXPECT_NEAR(fractions->y(), (screen.height() - centre.y()) / screen.height(), 1e-9);

    // the next show comes up where it was dropped
    m_capsule->orderOut();
    show(PillState::problem(u"Cancelled"_s), fractions);
    EXPECT_EQ(serverGeometry().topLeft(), before.topLeft() + QPoint(200, 300));
}

// Qt was never told where the window manager put the frame: a drag starts where the capsule is
// on screen all the same, and what is saved is where it was dropped.
TEST_F(FloatingCapsuleX11, ADragStartsWhereTheServerHasTheCapsuleThoughQtWasNeverTold) {
    show(PillState::problem(u"Cancelled"_s));
    const QRect shown = serverGeometry();
    const QPoint moved = shown.topLeft() + QPoint(-300, 250);
    const auto window = std::uint32_t(m_capsule->panel().winId());
    ASSERT_TRUE(moveFrameUntold(*m_x11, window, moved));
    ASSERT_TRUE(processEventsUntil([&] { return serverGeometry().topLeft() == moved; }));
    // The server tells its clients at once; a user's press comes long after.
    ASSERT_TRUE(processEventsUntil([&] { return m_capsule->panel().position() == moved; }))
        << "the capsule takes itself for being at " << m_capsule->panel().position().x() << ","
        << m_capsule->panel().position().y();

    const QPoint start = QRect(moved, shown.size()).center();
    ASSERT_TRUE(m_user->movePointer(start.x(), start.y()));
    ASSERT_TRUE(processEventsUntil([&] { return m_user->clickReaches(window, start.x(), start.y()); }));
    ASSERT_NO_FATAL_FAILURE(dragBy(start, QPoint(200, -100), moved));
    EXPECT_EQ(m_clicks, 0);
    EXPECT_EQ(m_capsule->panel().toPixels(m_capsule->frame()), QRect(moved + QPoint(200, -100), shown.size()));
}

TEST_F(FloatingCapsuleX11, WithoutACompositorTheCornersShowTheWindowBelow) {
    ASSERT_FALSE(m_desktop->overlays().isCompositing());
    QWidget below;
    below.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    below.setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette red = below.palette();
    red.setColor(QPalette::Window, QColor(220, 30, 30));
    below.setPalette(red);
    below.setAutoFillBackground(true);

    show(PillState::problem(u"Cancelled"_s));
    const QRect placed = serverGeometry();
    below.setGeometry(placed.adjusted(-20, -20, 20, 20));
    below.show();
    ASSERT_TRUE(processEventsUntil([&] { return below.windowHandle()->isExposed(); }));
    m_capsule->orderFront();

    // Raised over the red window and painted: the X server shows the capsule's black inside
    // (a loaded machine may take a while to restack and paint).
    const QRectF capsule = m_capsule->view().capsuleRect();
    const QPoint insidePoint = QPointF(capsule.left() + 8, capsule.center().y()).toPoint();
    QImage shot;
    const auto dark = [](QColor c) { return c.red() + c.green() + c.blue() < 30; };
    processEventsUntil(
        [&] {
            shot = grabScreen(placed);
            return shot.size() == placed.size() && dark(QColor(shot.pixel(insidePoint)));
        },
        5000);
    ASSERT_EQ(shot.size(), placed.size());
    const auto at = [&](QPointF p) { return QColor(shot.pixel(p.toPoint())); };
    // the rounded corner's outside and the shadow's margin: the red window
    for (const QPointF p : {capsule.topLeft() + QPointF(1, 1), capsule.bottomRight() - QPointF(2, 2), QPointF(2, 2)}) {
        SCOPED_TRACE(p.x());
        EXPECT_GT(at(p).red(), 180);
        EXPECT_LT(at(p).green(), 80);
    }
    // inside the capsule, left of the symbol: opaque black
    const QColor inside = at(insidePoint);
    EXPECT_LT(inside.red() + inside.green() + inside.blue(), 30);
}
