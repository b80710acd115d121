// The indicators' window on the private desktop: openbox manages it, the GTK and Qt helpers are
// the user's applications and FakeUser is the user.
#include "Indicators/OverlayPanel.h"
#include "Platform/X11/X11Overlays.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Testing/Desktop/FakeUser.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr FakeUser::Keysym escapeKey = 0xff1b;
// How long the window manager and the helpers may take to act on a map or a click: under a full
// parallel test run openbox has taken longer than the usual wait.
constexpr int windowManagerPatienceMs = 15000;

// A panel that paints itself and records where it was pressed.
class Panel : public OverlayPanel {
public:
    using OverlayPanel::OverlayPanel;
    QList<QPoint> presses;

protected:
    void mousePressEvent(QMouseEvent *event) override { presses.append(event->position().toPoint()); }
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(90, 40, 160)); }
};

class OverlayPanelDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
        m_overlays = std::make_unique<X11Overlays>(*m_x11);
        m_user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(m_user->isConnected());
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
    }
    void TearDown() override {
        // TearDown runs after a skip too, when there is no desktop.
        if (sharedDesktop())
            desktop().stopCompositor();
        m_user.reset();
        m_overlays.reset();
        m_x11.reset();
    }

    std::unique_ptr<FieldsClient> userTypingInGtk() { return ::userTypingInGtk(desktop(), *m_user); }

    // Brings the panel to the front and waits until the window manager has it on screen.
    void show(OverlayPanel &panel) {
        panel.orderFront();
        ASSERT_TRUE(processEventsUntil([&] { return panel.windowHandle() && panel.windowHandle()->isExposed(); }));
        ASSERT_TRUE(processEventsUntil([&] { return mapState(id(panel)) == XCB_MAP_STATE_VIEWABLE; }));
        m_user->sync();
        QCoreApplication::processEvents();
    }

    static std::uint32_t id(const QWidget &widget) { return std::uint32_t(widget.winId()); }

    int mapState(std::uint32_t window) {
        const auto reply =
            m_x11->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(m_x11->xcb(), window));
        return reply ? reply->map_state : -1;
    }

    // Where the server has the window, on the root.
    QRect serverGeometry(std::uint32_t window) {
        const auto size = m_x11->reply(xcb_get_geometry_reply, xcb_get_geometry(m_x11->xcb(), window));
        const auto origin = m_x11->reply(xcb_translate_coordinates_reply,
                                         xcb_translate_coordinates(m_x11->xcb(), window, m_x11->root(), 0, 0));
        if (!size || !origin)
            return {};
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }

    int depth(std::uint32_t window) {
        const auto reply = m_x11->reply(xcb_get_geometry_reply, xcb_get_geometry(m_x11->xcb(), window));
        return reply ? reply->depth : 0;
    }

    std::vector<std::uint32_t> property(std::uint32_t window, const char *name, xcb_atom_t type) {
        const auto reply = m_x11->reply(xcb_get_property_reply,
                                        xcb_get_property(m_x11->xcb(), 0, window, m_x11->atom(name), type, 0, 64));
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    // The overlay states the window manager keeps (openbox records stickiness as the desktop
    // number and drops the sticky state from the list).
    void expectOverlayStates(std::uint32_t window) {
        // The window manager takes the states on after it mapped the window, from the properties
        // or from our requests, whichever it reads last.
        const std::vector<std::uint32_t> everywhere{0xFFFFFFFF};
        const auto missing = [&] {
            std::vector<std::string> absent;
            const std::vector<std::uint32_t> states = property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
            for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
                if (std::find(states.begin(), states.end(), m_x11->atom(state)) == states.end())
                    absent.emplace_back(state);
            if (property(window, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL) != everywhere)
                absent.emplace_back("_NET_WM_DESKTOP everywhere");
            return absent;
        };
        processEventsUntil([&] { return missing().empty(); }, windowManagerPatienceMs);
        EXPECT_EQ(missing(), std::vector<std::string>{});
    }

    bool clickAt(QPoint point) { return m_user->movePointer(point.x(), point.y()) && m_user->click(); }
    // Waits until a click at `point` would go to `window`: a mapped panel takes clicks only once
    // openbox has shaped its frame from the input region, a moment after the map.
    bool clicksReach(std::uint32_t window, QPoint point) {
        return processEventsUntil([&] { return m_user->clickReaches(window, point.x(), point.y()); },
                                  windowManagerPatienceMs);
    }

    // Requests sent on the backend's connection while `action` ran, counted by sequence number.
    int requestsDuring(const std::function<void()> &action) {
        const unsigned before = xcb_no_operation(m_x11->xcb()).sequence;
        action();
        const unsigned after = xcb_no_operation(m_x11->xcb()).sequence;
        return int(after - before) - 1;
    }

    // Runs the event loop a little so that a press that went astray would have arrived.
    static void settle() {
        processEventsUntil([] { return false; }, 300);
    }

    // A desktop-space frame covering `rect` in X coordinates.
    static QRectF frameOver(const QRect &rect) { return ScreenSpace::ofPrimaryScreen().toPoints(QRectF(rect)); }

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<X11Overlays> m_overlays;
    std::unique_ptr<FakeUser> m_user;
};

} // namespace

TEST_F(OverlayPanelDesktopTest, APanelAtTheTopCentreFloatsEverywhereAndAClickOnItLeavesTheUsersFocus) {
    const std::unique_ptr<FieldsClient> gtk = userTypingInGtk();
    ASSERT_TRUE(gtk);

    Panel panel(*m_overlays);
    // 200 x 100 points hanging from the top edge, centred: y up, so its lower edge is at 980.
    panel.setFrame(QRectF(860, 980, 200, 100));
    show(panel);
    EXPECT_EQ(serverGeometry(id(panel)), QRect(860, 0, 200, 100));
    EXPECT_EQ(panel.frame(), QRectF(860, 980, 200, 100));
    expectOverlayStates(id(panel));

    ASSERT_TRUE(clicksReach(id(panel), {900, 50}));
    ASSERT_TRUE(clickAt({900, 50}));
    EXPECT_TRUE(processEventsUntil([&] { return !panel.presses.isEmpty(); }));
    EXPECT_EQ(panel.presses, QList<QPoint>{QPoint(40, 50)});
    // The helper answers after the window manager has handled the click.
    const std::optional<QJsonObject> dump = gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(m_user->activeWindow(), gtk->window());
    EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
    EXPECT_FALSE(panel.hasKeyFocus());

    // The window manager forgets the states of a window taken off screen: a new show sets them.
    panel.orderOut();
    ASSERT_TRUE(processEventsUntil([&] { return mapState(id(panel)) != XCB_MAP_STATE_VIEWABLE; }));
    panel.setFrame(QRectF(100, 700, 300, 80));
    show(panel);
    EXPECT_EQ(serverGeometry(id(panel)), QRect(100, 300, 300, 80));
    expectOverlayStates(id(panel));
    EXPECT_EQ(m_user->activeWindow(), gtk->window());
}

// The window manager erases the states of a window it lets go. When it handles the hide only after
// the next show wrote them again (it lags behind on a busy machine), the panel still floats.
TEST_F(OverlayPanelDesktopTest, AShowTheWindowManagerHandlesAfterTheHideBeforeItKeepsTheStates) {
    Panel panel(*m_overlays);
    panel.setFrame(QRectF(860, 980, 200, 100));
    show(panel);
    expectOverlayStates(id(panel));

    struct Resume {
        PrivateDesktop &desktop;
        ~Resume() { desktop.pauseWindowManager(false); }
    } resume{desktop()};
    ASSERT_TRUE(desktop().pauseWindowManager(true));
    panel.orderOut();
    ASSERT_TRUE(processEventsUntil([&] { return mapState(id(panel)) != XCB_MAP_STATE_VIEWABLE; }));
    panel.orderFront();
    m_user->sync();
    QCoreApplication::processEvents();
    ASSERT_TRUE(desktop().pauseWindowManager(false));

    ASSERT_TRUE(
        processEventsUntil([&] { return mapState(id(panel)) == XCB_MAP_STATE_VIEWABLE; }, windowManagerPatienceMs));
    expectOverlayStates(id(panel));
}

// Where the panel is: where it was last put until the server has it there (the window manager may
// be slow to move it), then where the server has it, also after the window manager moved its frame
// without telling the window (Qt then keeps its old idea).
TEST_F(OverlayPanelDesktopTest, APanelIsWhereItIsGoingThenWhereTheServerHasIt) {
    Panel panel(*m_overlays);
    panel.setFrame(QRectF(860, 980, 200, 100));
    show(panel);
    ASSERT_TRUE(processEventsUntil([&] { return serverGeometry(id(panel)).topLeft() == QPoint(860, 0); }));

    struct Resume {
        PrivateDesktop &desktop;
        ~Resume() { desktop.pauseWindowManager(false); }
    } resume{desktop()};
    ASSERT_TRUE(desktop().pauseWindowManager(true));
    panel.moveTo({500, 300});
    QCoreApplication::processEvents();
    EXPECT_EQ(serverGeometry(id(panel)).topLeft(), QPoint(860, 0)) << "the paused window manager moved it";
    EXPECT_EQ(panel.position(), QPoint(500, 300));
    ASSERT_TRUE(desktop().pauseWindowManager(false));
    ASSERT_TRUE(processEventsUntil([&] { return serverGeometry(id(panel)).topLeft() == QPoint(500, 300); },
                                   windowManagerPatienceMs));
    EXPECT_EQ(panel.position(), QPoint(500, 300));

    ASSERT_TRUE(moveFrameUntold(*m_x11, id(panel), {1200, 700}));
    EXPECT_TRUE(processEventsUntil([&] { return panel.position() == QPoint(1200, 700); }))
        << "the panel takes itself for being at " << panel.position().x() << "," << panel.position().y();
    EXPECT_EQ(panel.frame(), frameOver(QRect(1200, 700, 200, 100)));
}

// The panel lies over the Qt helper; the user works in the GTK one. A click the panel lets through
// lands in the Qt helper's text field, which takes the focus.
TEST_F(OverlayPanelDesktopTest, ClicksReachThePanelOnlyInsideItsInputRegion) {
    struct Case {
        const char *name;
        std::optional<QRegion> region; // none: the whole window
        QPoint click;                  // in the panel
        bool reachesPanel;
    };
    const QRegion live(0, 0, 400, 60);
    const Case cases[] = {
        {"the whole window", std::nullopt, {200, 200}, true},
        {"an empty region", QRegion(), {200, 200}, false},
        {"inside a live rectangle", live, {200, 30}, true},
        {"outside a live rectangle", live, {200, 200}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FieldsClient> gtk = userTypingInGtk();
        ASSERT_TRUE(gtk);
        const std::unique_ptr<FieldsClient> qt = desktop().startQtFields();
        ASSERT_TRUE(qt) << desktop().lastError().toStdString();
        ASSERT_TRUE(m_user->activate(gtk->window()));
        const QRect below = serverGeometry(qt->window());
        ASSERT_EQ(below.size(), QSize(400, 300));
        // openbox places the two helpers side by side: the click point is on the Qt one alone.
        ASSERT_FALSE(serverGeometry(gtk->window()).contains(below.topLeft() + c.click));

        Panel panel(*m_overlays);
        panel.setFrame(frameOver(below));
        if (c.region)
            panel.setInputRegion(*c.region);
        show(panel);
        ASSERT_EQ(serverGeometry(id(panel)), below);

        ASSERT_TRUE(clicksReach(c.reachesPanel ? id(panel) : qt->window(), below.topLeft() + c.click));
        ASSERT_TRUE(clickAt(below.topLeft() + c.click));
        if (c.reachesPanel) {
            EXPECT_TRUE(processEventsUntil([&] { return !panel.presses.isEmpty(); }));
            EXPECT_EQ(panel.presses, QList<QPoint>{c.click});
            EXPECT_EQ(m_user->activeWindow(), gtk->window());
        } else {
            EXPECT_TRUE(
                processEventsUntil([&] { return m_user->activeWindow() == qt->window(); }, windowManagerPatienceMs));
            // The helper reads its commands and its X events on separate sockets: ask until the
            // press has been handled there.
            EXPECT_TRUE(processEventsUntil(
                [&] {
                    const std::optional<QJsonObject> dump = qt->dump();
                    return dump && dump->value(u"focus"_s).toString() == u"text"_s;
                },
                windowManagerPatienceMs));
            settle();
            EXPECT_TRUE(panel.presses.isEmpty());
        }
    }
}

TEST_F(OverlayPanelDesktopTest, AnInputRegionIsSentOnlyWhenItChanged) {
    Panel panel(*m_overlays);
    panel.setFrame(QRectF(860, 980, 200, 100));
    show(panel);
    const QRegion live(0, 0, 50, 50);
    EXPECT_EQ(requestsDuring([&] { panel.setInputRegion(live); }), 1);
    EXPECT_EQ(requestsDuring([&] { panel.setInputRegion(live); }), 0);
    EXPECT_EQ(requestsDuring([&] { panel.setIgnoresMouseEvents(true); }), 1);
    EXPECT_EQ(requestsDuring([&] { panel.setIgnoresMouseEvents(true); }), 0);
    // The whole window follows its size; moving it leaves the region as it was.
    panel.setIgnoresMouseEvents(false);
    EXPECT_EQ(requestsDuring([&] { panel.setFrame(QRectF(860, 960, 200, 120)); }), 1);
    EXPECT_EQ(panel.inputRegion(), QRegion(0, 0, 200, 120));
    EXPECT_EQ(requestsDuring([&] { panel.setFrame(QRectF(800, 960, 200, 120)); }), 0);
}

TEST_F(OverlayPanelDesktopTest, APanelIsTranslucentOnlyWhileACompositorDraws) {
    Panel panel(*m_overlays);
    QList<bool> switches;
    QObject::connect(&panel, &OverlayPanel::translucencyChanged, [&](bool on) { switches.append(on); });
    panel.setFrame(QRectF(860, 980, 200, 100));
    panel.setInputRegion(QRegion(0, 0, 80, 40));
    show(panel);
    EXPECT_FALSE(panel.isTranslucent());
    EXPECT_EQ(depth(id(panel)), 24);

    const std::optional<QString> failure = desktop().startCompositor();
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return m_overlays->isCompositing(); }));
    // On screen the panel keeps its window; the next show comes up translucent.
    EXPECT_FALSE(panel.isTranslucent());
    panel.orderOut();
    show(panel);
    EXPECT_TRUE(panel.isTranslucent());
    EXPECT_EQ(depth(id(panel)), 32);
    EXPECT_EQ(switches, QList<bool>{true});
    // The new window is an overlay too, in the same place, with the same input region.
    expectOverlayStates(id(panel));
    EXPECT_EQ(serverGeometry(id(panel)), QRect(860, 0, 200, 100));
    ASSERT_TRUE(clickAt({860 + 100, 20}));
    settle();
    EXPECT_TRUE(panel.presses.isEmpty());
    ASSERT_TRUE(clicksReach(id(panel), {860 + 20, 20}));
    ASSERT_TRUE(clickAt({860 + 20, 20}));
    EXPECT_TRUE(processEventsUntil([&] { return !panel.presses.isEmpty(); }));

    desktop().stopCompositor();
    ASSERT_TRUE(processEventsUntil([&] { return !m_overlays->isCompositing(); }));
    panel.orderOut();
    show(panel);
    EXPECT_FALSE(panel.isTranslucent());
    EXPECT_EQ(depth(id(panel)), 24);
    EXPECT_EQ(switches, (QList<bool>{true, false}));
}

TEST_F(OverlayPanelDesktopTest, ACardTakesTheFocusForItsKeysAndGivesItBack) {
    const std::unique_ptr<FieldsClient> gtk = userTypingInGtk();
    ASSERT_TRUE(gtk);

    Panel card(*m_overlays);
    int escapes = 0;
    QObject::connect(&card, &OverlayPanel::escapePressed, [&] { ++escapes; });
    card.setFrame(QRectF(730, 700, 460, 200));
    show(card);
    EXPECT_EQ(m_user->activeWindow(), gtk->window());

    card.takeFocus();
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == id(card) && card.hasKeyFocus(); }));
    ASSERT_TRUE(m_user->tap(escapeKey));
    EXPECT_TRUE(processEventsUntil([&] { return escapes == 1; }));

    card.returnFocus();
    // (the keys below go where the input focus is, which follows the active window)
    EXPECT_TRUE(processEventsUntil(
        [&] { return m_user->activeWindow() == gtk->window() && m_user->focusIsIn(gtk->window()); }));
    EXPECT_TRUE(card.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const std::optional<QJsonObject> dump = gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
    // Keys go to the user's field again.
    ASSERT_TRUE(m_user->type(u"ok"_s));
    EXPECT_EQ(gtk->waitForValue(u"entry"_s, u"ok"_s), u"ok"_s);
    EXPECT_EQ(escapes, 1);

    // Closing the card while it has the focus gives the focus back too.
    card.takeFocus();
    ASSERT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == id(card); }));
    card.orderOut();
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == gtk->window(); }));
    const std::optional<QJsonObject> after = gtk->dump();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value(u"focus"_s).toString(), u"entry"_s);
}
