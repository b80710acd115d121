// The screens of the private 1920x1080 Xvfb and the pointer on it. Expected values are written
// in X's terms (top left, y down) and converted with ScreenSpace, the one place that flips.
#include "Platform/ScreenSpace.h"
#include "Platform/X11/X11Screens.h"

#include "X11TestSupport.h"

#include "Base/Diagnostics.h"
#include "Testing/Desktop/FakeUser.h"

#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstring>

using namespace Testing;
using namespace std::chrono_literals;

namespace {

const ScreenSpace xvfb(QRectF(0, 0, 1920, 1080));

struct LogLines {
    LogLines() {
        Diagnostics::setSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { Diagnostics::setSink({}); }
    QStringList lines;
};

// A dock along the top edge, as a panel would be, on a connection of the test's own.
class Dock {
public:
    explicit Dock(const QString &display) {
        m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1920, 30, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dock);
        xcb_map_window(m_connection, window);
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~Dock() { xcb_disconnect(m_connection); }
    xcb_window_t window = 0;

private:
    xcb_atom_t atom(const char *name) {
        auto *r = xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name),
                                        nullptr);
        const xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    xcb_connection_t *m_connection = nullptr;
};

class X11ScreensTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        qunsetenv("TAVLO_NOTCH");
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
        // A dock of an earlier case may still be leaving: wait for the whole screen to be free.
        X11Screens screens(*m_x11);
        ASSERT_TRUE(processEventsUntil([&] {
            const Screen screen = screens.list().value(0);
            return screen.visibleFrame == screen.frame;
        }));
    }
    void TearDown() override {
        qunsetenv("TAVLO_NOTCH");
        m_x11.reset();
    }
    std::unique_ptr<X11Connection> m_x11;
};

} // namespace

TEST_F(X11ScreensTest, TheFrameIsTheWholeScreenAndADockStrutShrinksTheVisibleFrame) {
    X11Screens screens(*m_x11);
    const QList<Screen> list = screens.list();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].frame, xvfb.toPoints(QRectF(0, 0, 1920, 1080)));
    EXPECT_EQ(list[0].visibleFrame, list[0].frame);
    EXPECT_EQ(list[0].topSafeAreaInset, 0);
    EXPECT_EQ(list[0].auxiliaryTopLeftArea, std::nullopt);
    EXPECT_EQ(list[0].auxiliaryTopRightArea, std::nullopt);
    EXPECT_EQ(screens.mainScreen(), list[0]);

    int changes = 0;
    const auto monitor = screens.monitorScreenChanges([&] { ++changes; });
    Dock dock(desktop().display());
    auto xprop = desktop().spawn(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), QString::number(dock.window), QStringLiteral("-f"),
                                  QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"),
                                  QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"),
                                  QStringLiteral("0, 0, 30, 0, 0, 0, 0, 0, 0, 1919, 0, 0")});
    ASSERT_TRUE(xprop);
    while (xprop->readLine(5s)) {
    }
    const QRectF expected = xvfb.toPoints(QRectF(0, 30, 1920, 1050));
    EXPECT_TRUE(processEventsUntil([&] { return screens.list().value(0).visibleFrame == expected && changes > 0; }))
        << "visible frame " << screens.list().value(0).visibleFrame.height() << " high, " << changes << " changes";
    EXPECT_EQ(screens.list().value(0).frame, xvfb.toPoints(QRectF(0, 0, 1920, 1080)));
}

TEST_F(X11ScreensTest, ANotchComesFromTavloNotchOnlyWhenItFits) {
    struct Case {
        const char *value; // nullptr: unset
        double inset;
        qsizetype logLines;
    };
    const Case cases[] = {
        {nullptr, 0, 0},   {"185x32", 32, 0}, {"185x", 0, 1},     {"0x32", 0, 1},
        {"4000x32", 0, 1}, {"x32", 0, 1},     {"185x32x1", 0, 1}, {"-185x32", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv("TAVLO_NOTCH", c.value);
        else
            qunsetenv("TAVLO_NOTCH");
        LogLines log;
        X11Screens screens(*m_x11);
        const Screen screen = screens.list().value(0);
        // Asking twice logs nothing more.
        screens.list();
        EXPECT_EQ(log.lines.size(), c.logLines) << log.lines.join(u'\n').toStdString();
        EXPECT_EQ(screen.frame, xvfb.toPoints(QRectF(0, 0, 1920, 1080)));
        EXPECT_EQ(screen.topSafeAreaInset, c.inset);
        if (c.inset == 0) {
            EXPECT_EQ(screen.auxiliaryTopLeftArea, std::nullopt);
            EXPECT_EQ(screen.auxiliaryTopRightArea, std::nullopt);
            EXPECT_EQ(screen.visibleFrame, screen.frame);
            continue;
        }
        // The strips beside the housing, 32 px high along the top edge.
        EXPECT_EQ(screen.auxiliaryTopLeftArea, xvfb.toPoints(QRectF(0, 0, 867.5, 32)));
        EXPECT_EQ(screen.auxiliaryTopRightArea, xvfb.toPoints(QRectF(1052.5, 0, 867.5, 32)));
        EXPECT_EQ(screen.visibleFrame, xvfb.toPoints(QRectF(0, 32, 1920, 1048)));
        // The notch width the indicator derives: the frame less both strips.
        ASSERT_TRUE(screen.auxiliaryTopLeftArea && screen.auxiliaryTopRightArea);
        EXPECT_EQ(screen.frame.width() - screen.auxiliaryTopLeftArea->width() - screen.auxiliaryTopRightArea->width(),
                  185);
    }
}

TEST_F(X11ScreensTest, ThePointerMonitorSeesMovesAndClicksAnywhere) {
    X11Screens screens(*m_x11);
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());
    ASSERT_TRUE(user.movePointer(500, 500));

    // Raw motion is asked of the server only while a monitor exists.
    const auto rawMotionSelected = [&] {
        auto r = m_x11->reply(xcb_input_xi_get_selected_events_reply,
                              xcb_input_xi_get_selected_events(m_x11->xcb(), m_x11->root()));
        if (!r)
            return false;
        for (auto it = xcb_input_xi_get_selected_events_masks_iterator(r.get()); it.rem;
             xcb_input_event_mask_next(&it)) {
            if (it.data->mask_len > 0 && (xcb_input_event_mask_mask(it.data)[0] & (1u << XCB_INPUT_RAW_MOTION)))
                return true;
        }
        return false;
    };
    EXPECT_FALSE(rawMotionSelected());

    QList<PointerEvent> events;
    auto monitor = screens.monitorPointer([&](const PointerEvent &event) { events.append(event); });
    EXPECT_TRUE(rawMotionSelected());

    const QPointF at = xvfb.toPoints(QPointF(100, 100));
    ASSERT_TRUE(user.movePointer(100, 100));
    EXPECT_TRUE(processEventsUntil([&] { return events.contains(PointerEvent{PointerEvent::Kind::moved, at}); }));
    EXPECT_EQ(screens.pointerLocation(), at);
    EXPECT_FALSE(screens.isMouseButtonDown());

    events.clear();
    ASSERT_TRUE(user.pressButton(1));
    EXPECT_TRUE(screens.isMouseButtonDown());
    ASSERT_TRUE(user.releaseButton(1));
    EXPECT_TRUE(processEventsUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, (QList<PointerEvent>{{PointerEvent::Kind::leftDown, at}}));
    EXPECT_FALSE(screens.isMouseButtonDown());

    events.clear();
    ASSERT_TRUE(user.click(3));
    EXPECT_TRUE(processEventsUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, (QList<PointerEvent>{{PointerEvent::Kind::rightDown, at}}));

    monitor.reset();
    EXPECT_FALSE(rawMotionSelected());
}
