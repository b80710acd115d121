// The notch on the private desktop: a housing given through TAVLO_NOTCH on the 1920 × 1080
// screen, openbox and a compositor, the GTK helper as the user's application and FakeUser as the
// user.
#include "Base/FrameTicker.h"
#include "Indicators/NotchIndicator.h"
#include "Indicators/NotchView.h"
#include "Indicators/OverlayPanel.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Testing/Desktop/FakeUser.h"

#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <xcb/xcb.h>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr FakeUser::Keysym escapeKey = 0xff1b;

// Stands in for the quick settings card: something with keys.
class StandInCard : public QWidget {
public:
    StandInCard() {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(new QLineEdit(this));
    }
};

class NotchIndicatorDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        qputenv("TAVLO_NOTCH", "185x32");
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1920, 1080));
        const std::optional<QString> failure = desktop().startCompositor();
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_TRUE(processEventsUntil([&] { return m_desktop->overlays().isCompositing(); }));
    }
    void TearDown() override {
        m_notch.reset();
        // TearDown runs after a skip too, when there is no desktop.
        if (sharedDesktop())
            desktop().stopCompositor();
        X11BackendTest::TearDown();
        qunsetenv("TAVLO_NOTCH");
    }

    std::unique_ptr<FieldsClient> userTypingInGtk() { return ::userTypingInGtk(desktop(), *m_user); }

    QRect serverGeometry(std::uint32_t window) {
        X11Connection &x11 = m_desktop->connection();
        const auto size = x11.reply(xcb_get_geometry_reply, xcb_get_geometry(x11.xcb(), window));
        const auto origin =
            x11.reply(xcb_translate_coordinates_reply, xcb_translate_coordinates(x11.xcb(), window, x11.root(), 0, 0));
        if (!size || !origin)
            return {};
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }
    int mapState(std::uint32_t window) {
        X11Connection &x11 = m_desktop->connection();
        const auto reply = x11.reply(xcb_get_window_attributes_reply, xcb_get_window_attributes(x11.xcb(), window));
        return reply ? reply->map_state : -1;
    }
    std::uint32_t panelWindow() const { return std::uint32_t(m_notch->panel()->winId()); }
    NotchMode::Kind mode() const { return m_notch->scene.mode().kind(); }
    QString focusIn(FieldsClient &client) {
        const std::optional<QJsonObject> dump = client.dump();
        return dump ? dump->value(u"focus"_s).toString() : QString();
    }

    FrameTicker m_ticker{Clock::system()};
    std::unique_ptr<NotchIndicator> m_notch;
};

} // namespace

TEST_F(NotchIndicatorDesktopTest, ThePointerAtTheHousingOpensThePeekMenuAndItsCardTakesTheKeys) {
    const std::unique_ptr<FieldsClient> gtk = userTypingInGtk();
    ASSERT_TRUE(gtk);
    m_notch = std::make_unique<NotchIndicator>(*m_desktop, Clock::system(), m_ticker);
    m_notch->makeQuickSettings = [] { return new StandInCard; };
    m_notch->watchPointer();

    ASSERT_TRUE(m_user->movePointer(960, 10));
    ASSERT_TRUE(processEventsUntil([&] { return mode() == NotchMode::Kind::peek; }));
    ASSERT_TRUE(processEventsUntil([&] { return mapState(panelWindow()) == XCB_MAP_STATE_VIEWABLE; }));
    EXPECT_EQ(serverGeometry(panelWindow()), QRect(580, 0, 760, 380));
    EXPECT_TRUE(m_notch->panel()->isTranslucent());

    // A click away from the notch goes to the window below it, and the user's field keeps the focus.
    ASSERT_TRUE(m_user->movePointer(100, 500) && m_user->click());
    EXPECT_TRUE(processEventsUntil([&] { return mode() == NotchMode::Kind::folded; }));
    EXPECT_EQ(m_user->activeWindow(), gtk->window());
    EXPECT_EQ(focusIn(*gtk), u"entry"_s);

    // The middle of the menu opens the card, which takes the focus; Escape gives it back.
    ASSERT_TRUE(processEventsUntil([&] { return !m_notch->panel()->isOnScreen(); }));
    ASSERT_TRUE(m_user->movePointer(960, 10));
    ASSERT_TRUE(processEventsUntil([&] { return mode() == NotchMode::Kind::peek; }));
    ASSERT_TRUE(processEventsUntil([&] { return mapState(panelWindow()) == XCB_MAP_STATE_VIEWABLE; }));
    // The click counts once the view draws the menu (it follows the scene on its next frame) and
    // the window takes clicks there (its input region, and the frame openbox shapes after it).
    ASSERT_TRUE(m_user->movePointer(960, 16));
    ASSERT_TRUE(processEventsUntil([&] {
        return m_notch->view()->input().mode.kind() == NotchMode::Kind::peek &&
               m_user->clickReaches(panelWindow(), 960, 16);
    }));
    ASSERT_TRUE(m_user->click());
    ASSERT_TRUE(processEventsUntil([&] { return mode() == NotchMode::Kind::quickSettings; }));
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == panelWindow(); }));
    ASSERT_TRUE(m_user->tap(escapeKey));
    EXPECT_TRUE(processEventsUntil([&] { return mode() != NotchMode::Kind::quickSettings; }));
    EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == gtk->window(); }));
    EXPECT_EQ(focusIn(*gtk), u"entry"_s);
}

TEST_F(NotchIndicatorDesktopTest, WithoutACompositorTheNotchRefuses) {
    m_notch = std::make_unique<NotchIndicator>(*m_desktop, Clock::system(), m_ticker);
    ASSERT_TRUE(m_user->movePointer(960, 500));
    ASSERT_TRUE(processEventsUntil([&] { return m_desktop->screens().pointerLocation() == QPointF(960, 580); }));
    EXPECT_TRUE(m_notch->show(NotchMode::listening()));
    m_notch->fold();
    ASSERT_TRUE(processEventsUntil([&] { return !m_notch->panel()->isOnScreen(); }));

    desktop().stopCompositor();
    ASSERT_TRUE(processEventsUntil([&] { return !m_desktop->overlays().isCompositing(); }));
    EXPECT_FALSE(m_notch->show(NotchMode::listening()));
    EXPECT_FALSE(m_notch->panel()->isOnScreen());
}
