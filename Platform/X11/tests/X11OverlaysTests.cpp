// Overlay windows in the private desktop: a real Qt window on the server, openbox as the window
// manager, the GTK and Qt helpers as the user's applications, FakeUser as the user.
#include "Platform/X11/X11Overlays.h"

#include "X11TestSupport.h"

#include "Testing/Desktop/FakeUser.h"

#include <QJsonObject>
#include <QWindow>

#include <xcb/xcb.h>

#include <vector>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

// A top-level window flagged as the indicators' windows are.
class Panel : public QWindow {
public:
    Panel() {
        setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        setGeometry(QRect(860, 0, 200, 100));
    }
};

class X11OverlaysTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
        m_user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(m_user->isConnected());
    }
    void TearDown() override {
        // TearDown runs after a skip too, when there is no desktop.
        if (sharedDesktop())
            desktop().stopCompositor();
        m_user.reset();
        m_x11.reset();
    }

    // Prepares and shows the panel, and waits until the window manager placed it.
    void show(X11Overlays &overlays, Panel &panel) {
        overlays.prepare(panel);
        panel.show();
        ASSERT_TRUE(processEventsUntil([&] { return panel.isExposed(); }));
        m_user->sync();
        QCoreApplication::processEvents();
    }

    std::vector<std::uint32_t> property(std::uint32_t window, const char *name, xcb_atom_t type) {
        const auto reply = m_x11->reply(xcb_get_property_reply,
                                        xcb_get_property(m_x11->xcb(), 0, window, m_x11->atom(name), type, 0, 64));
        if (!reply || reply->format != 32)
            return {};
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    QPoint rootPosition(std::uint32_t window) {
        const auto reply = m_x11->reply(xcb_translate_coordinates_reply,
                                        xcb_translate_coordinates(m_x11->xcb(), window, m_x11->root(), 0, 0));
        return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    }

    bool clickAt(QPoint point) { return m_user->movePointer(point.x(), point.y()) && m_user->click(); }

    // Requests sent on our connection while `action` ran, counted by sequence number.
    int requestsDuring(const std::function<void()> &action) {
        const unsigned before = xcb_no_operation(m_x11->xcb()).sequence;
        action();
        const unsigned after = xcb_no_operation(m_x11->xcb()).sequence;
        return int(after - before) - 1;
    }

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<FakeUser> m_user;
};

} // namespace

TEST_F(X11OverlaysTest, APreparedPanelIsOnTopEverywhereAndNeverTakesTheFocus) {
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *m_user);
    ASSERT_TRUE(gtk);

    X11Overlays overlays(*m_x11);
    Panel panel;
    show(overlays, panel);
    const auto id = std::uint32_t(panel.winId());

    // openbox keeps stickiness as the desktop number and drops the sticky state from the list.
    const std::vector<std::uint32_t> states = property(id, "_NET_WM_STATE", XCB_ATOM_ATOM);
    for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
        EXPECT_NE(std::find(states.begin(), states.end(), m_x11->atom(state)), states.end()) << state;
    }
    EXPECT_EQ(property(id, "_NET_WM_DESKTOP", XCB_ATOM_CARDINAL), std::vector<std::uint32_t>{0xFFFFFFFF});

    ASSERT_TRUE(clickAt(rootPosition(id) + QPoint(20, 20)));
    // The helper's answer comes after the window manager handled the click.
    const std::optional<QJsonObject> dump = gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(m_user->activeWindow(), gtk->window());
    EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
}

TEST_F(X11OverlaysTest, AnUnchangedRegionAndTheCompositingQuerySendNothing) {
    X11Overlays overlays(*m_x11);
    Panel panel;
    show(overlays, panel);
    const QRegion live(0, 0, 50, 50);
    EXPECT_EQ(requestsDuring([&] { overlays.setInputRegion(panel, live); }), 1);
    EXPECT_EQ(requestsDuring([&] { overlays.setInputRegion(panel, live); }), 0);
    EXPECT_EQ(requestsDuring([&] { (void)overlays.isCompositing(); }), 0);
}

TEST_F(X11OverlaysTest, CompositingFollowsTheCompositorComingAndGoing) {
    X11Overlays overlays(*m_x11);
    EXPECT_FALSE(overlays.isCompositing());
    const std::optional<QString> failure = desktop().startCompositor();
    ASSERT_FALSE(failure) << failure->toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return overlays.isCompositing(); }));
    desktop().stopCompositor();
    EXPECT_TRUE(processEventsUntil([&] { return !overlays.isCompositing(); }));
}

TEST_F(X11OverlaysTest, ACardTakesTheFocusAndGivesItBack) {
    std::unique_ptr<FieldsClient> gtk = userTypingInGtk(desktop(), *m_user);
    ASSERT_TRUE(gtk);

    X11Overlays overlays(*m_x11);
    Panel card;
    show(overlays, card);
    const auto id = std::uint32_t(card.winId());
    overlays.takeFocus(card);
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == id; }));
    overlays.returnFocus(card);
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == gtk->window(); }));
    EXPECT_TRUE(card.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    const std::optional<QJsonObject> dump = gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
}
