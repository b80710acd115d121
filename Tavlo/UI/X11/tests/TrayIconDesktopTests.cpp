// The tray icon on the private desktop, with trayer as the tray: Qt docks its icon window there,
// and the user's clicks on it open the menu.
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Shell/TrayIcon.h"
#include "Testing/Desktop/ChildProcess.h"
#include "Testing/Desktop/FakeUser.h"

#include <QAction>
#include <QApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

class TrayIconDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        if (!findProgram(u"trayer"_s, desktop().environment())) {
            if (qgetenv("TAVLO_REQUIRE_DESKTOP") == "1")
                FAIL() << "trayer is not installed";
            GTEST_SKIP() << "trayer is not installed";
        }
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
        m_user = std::make_unique<FakeUser>(desktop().display());
        ASSERT_TRUE(m_user->isConnected());
    }
    void TearDown() override {
        m_trayer.reset();
        m_user.reset();
        m_x11.reset();
    }

    bool startTrayer() {
        m_trayer = desktop().spawn(u"trayer"_s, {u"--edge"_s, u"top"_s, u"--align"_s, u"right"_s, u"--widthtype"_s,
                                                 u"pixel"_s, u"--width"_s, u"120"_s, u"--heighttype"_s, u"pixel"_s,
                                                 u"--height"_s, u"32"_s, u"--transparent"_s, u"false"_s});
        return m_trayer != nullptr;
    }

    // The window Qt made for the icon.
    static std::uint32_t iconWindow() {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (std::strcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->windowHandle())
                return std::uint32_t(widget->winId());
        }
        return 0;
    }

    std::uint32_t parentOf(std::uint32_t window) {
        const auto tree = m_x11->reply(xcb_query_tree_reply, xcb_query_tree(m_x11->xcb(), window));
        return tree ? tree->parent : 0;
    }

    std::optional<std::uint32_t> pidOf(std::uint32_t window) {
        const auto reply =
            m_x11->reply(xcb_get_property_reply,
                         xcb_get_property(m_x11->xcb(), 0, window, m_x11->atom(X11Connection::Atom::netWmPid),
                                          XCB_ATOM_CARDINAL, 0, 1));
        if (!reply || xcb_get_property_value_length(reply.get()) != 4)
            return std::nullopt;
        return *static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
    }

    // The windows from `window` up to the root, the root left out.
    std::vector<std::uint32_t> ancestors(std::uint32_t window) {
        std::vector<std::uint32_t> chain;
        for (std::uint32_t w = parentOf(window); w != 0 && w != m_x11->root(); w = parentOf(w))
            chain.push_back(w);
        return chain;
    }

    // Whether the icon window now sits inside one of trayer's windows.
    bool docked() {
        const std::uint32_t icon = iconWindow();
        if (icon == 0)
            return false;
        for (const std::uint32_t w : ancestors(icon)) {
            if (pidOf(w) == std::uint32_t(m_trayer->pid()))
                return true;
        }
        return false;
    }

    bool viewable(std::uint32_t window) {
        const auto attributes =
            m_x11->reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(m_x11->xcb(), window));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The icon window's centre on the screen once it is shown and the tray has stopped moving it
    // (the tray places its own window, then its icons, after the dock).
    std::optional<QPoint> settledIconCentre() {
        std::optional<QPoint> last;
        int steady = 0;
        const bool settled = processEventsUntil(
            [&] {
                const std::optional<QPoint> now = viewable(iconWindow()) ? iconCentre() : std::nullopt;
                steady = now && now == last ? steady + 1 : 0;
                last = now;
                return steady >= 20;
            },
            10000);
        return settled ? last : std::nullopt;
    }

    // The icon window's centre on the screen.
    std::optional<QPoint> iconCentre() {
        const std::uint32_t icon = iconWindow();
        const auto size = m_x11->reply(xcb_get_geometry_reply, xcb_get_geometry(m_x11->xcb(), icon));
        const auto origin = m_x11->reply(xcb_translate_coordinates_reply,
                                         xcb_translate_coordinates(m_x11->xcb(), icon, m_x11->root(), 0, 0));
        if (!size || !origin || size->width == 0)
            return std::nullopt;
        return QPoint(origin->dst_x + size->width / 2, origin->dst_y + size->height / 2);
    }

    std::unique_ptr<X11Connection> m_x11;
    std::unique_ptr<FakeUser> m_user;
    std::unique_ptr<DesktopClient> m_trayer;
};

TEST_F(TrayIconDesktopTest, DocksInTheTrayAndAClickOpensTheMenuBuiltAnew) {
    // no tray host yet
    EXPECT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());

    ASSERT_TRUE(startTrayer()) << desktop().lastError().toStdString();
    ASSERT_TRUE(processEventsUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10000))
        << "trayer never took the tray";

    TrayIcon tray;
    int opened = 0;
    StatusMenu::State state;
    state.ready = true;
    state.fnRunning = true;
    tray.setMenuProvider([&] {
        ++opened;
        StatusMenu::State now = state;
        // each opening reads the moment
        if (opened > 1)
            now.ready = false;
        return StatusMenu::build(now, {});
    });
    tray.setIcon(StatusMenu::TrayIcon::mark);
    tray.setVisible(true);
    ASSERT_TRUE(processEventsUntil([&] { return docked(); }, 10000)) << "the icon window was never docked";

    struct Click {
        int button;
        const char *statusLine;
    };
    const Click clicks[] = {{1, "Ready: hold fn to dictate"}, {3, "Needs setup"}};
    for (const Click &click : clicks) {
        SCOPED_TRACE(click.button);
        const int before = opened;
        const std::optional<QPoint> centre = settledIconCentre();
        ASSERT_TRUE(centre) << "the icon never settled in the tray";
        ASSERT_TRUE(m_user->movePointer(centre->x(), centre->y()));
        ASSERT_TRUE(m_user->click(click.button));
        ASSERT_TRUE(processEventsUntil([&] { return tray.menu().isVisible(); })) << "no menu opened";
        EXPECT_EQ(opened, before + 1);
        ASSERT_FALSE(tray.menu().actions().isEmpty());
        EXPECT_EQ(tray.menu().actions().first()->iconText(), QString::fromUtf8(click.statusLine));
        tray.menu().hide();
        ASSERT_TRUE(processEventsUntil([&] { return !tray.menu().isVisible(); }));
    }
}

} // namespace
