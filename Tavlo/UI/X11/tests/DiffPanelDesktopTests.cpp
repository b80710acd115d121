// The changes window on the private desktop: openbox manages it, the GTK helper is the user's
// application and FakeUser is the user.
#include <QTest>

#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Surfaces/DiffPanel.h"
#include "Testing/Desktop/FakeUser.h"

#include <QJsonObject>
#include <QWindow>

#include <xcb/xcb.h>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

constexpr FakeUser::Keysym escapeKey = 0xff1b;

class DiffPanelDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_gtk = userTypingInGtk(desktop(), *m_user);
        ASSERT_TRUE(m_gtk);
        m_panel = std::make_unique<DiffPanel>(*m_desktop);
    }
    void TearDown() override {
        m_panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_gtk.reset();
        X11BackendTest::TearDown();
    }

    AppStore::Change change() const {
        AppStore::Change c;
        c.transformID = u"polish"_s;
        c.transform = u"Polish"_s;
        c.original = u"the quick fox"_s;
        c.result = u"the fast fox"_s;
        return c;
    }

    // Shows the change and waits until the window has the focus.
    void showWithFocus() {
        m_panel->show(change());
        ASSERT_NE(m_panel->panel(), nullptr);
        ASSERT_TRUE(processEventsUntil([&] {
            if (!m_panel->panel()->windowHandle())
                return false;
            const auto window = std::uint32_t(m_panel->panel()->winId());
            return m_user->activeWindow() == window && m_user->focusIsIn(window);
        }));
    }

    void expectTheEntryHasTheFocus() {
        EXPECT_TRUE(processEventsUntil([&] { return m_user->activeWindow() == m_gtk->window(); }));
        const std::optional<QJsonObject> dump = m_gtk->dump();
        ASSERT_TRUE(dump);
        EXPECT_EQ(dump->value(u"focus"_s).toString(), u"entry"_s);
    }

    // The helper's window on the root.
    QRect helperGeometry() {
        X11Connection &x11 = m_desktop->connection();
        const auto size = x11.reply(xcb_get_geometry_reply, xcb_get_geometry(x11.xcb(), m_gtk->window()));
        const auto origin = x11.reply(xcb_translate_coordinates_reply,
                                      xcb_translate_coordinates(x11.xcb(), m_gtk->window(), x11.root(), 0, 0));
        if (!size || !origin)
            return {};
        return {origin->dst_x, origin->dst_y, size->width, size->height};
    }

    std::unique_ptr<FieldsClient> m_gtk;
    std::unique_ptr<DiffPanel> m_panel;
};

} // namespace

TEST_F(DiffPanelDesktopTest, TheWindowTakesTheFocusAndEscapeGivesItBack) {
    showWithFocus();
    EXPECT_TRUE(m_panel->isVisible());
    ASSERT_TRUE(m_user->tap(escapeKey));
    EXPECT_TRUE(processEventsUntil([&] { return !m_panel->isVisible(); }));
    expectTheEntryHasTheFocus();
}

TEST_F(DiffPanelDesktopTest, AClickIntoAnotherApplicationCloses) {
    showWithFocus();
    const QRect helper = helperGeometry();
    ASSERT_FALSE(helper.isEmpty());
    ASSERT_TRUE(m_user->movePointer(helper.center().x(), helper.center().y()));
    ASSERT_TRUE(m_user->click());
    EXPECT_TRUE(processEventsUntil([&] { return !m_panel->isVisible(); }));
}
