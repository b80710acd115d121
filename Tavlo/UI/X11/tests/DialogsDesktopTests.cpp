// Confirmations on the private desktop: openbox draws their titles, beside its own icon and
// buttons, and a box as narrow as its text would have the title cut short.
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <optional>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

class DialogsDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        m_x11 = openBackendConnection(desktop());
        ASSERT_TRUE(m_x11);
    }
    void TearDown() override { m_x11.reset(); }

    // left, right, top, bottom: what the window manager's frame adds around the window.
    std::optional<std::array<std::uint32_t, 4>> frameExtents(std::uint32_t window) {
        const auto reply = m_x11->reply(
            xcb_get_property_reply,
            xcb_get_property(m_x11->xcb(), 0, window, m_x11->atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 0, 4));
        if (!reply || xcb_get_property_value_length(reply.get()) != 16)
            return std::nullopt;
        const auto *values = static_cast<const std::uint32_t *>(xcb_get_property_value(reply.get()));
        return std::array<std::uint32_t, 4>{values[0], values[1], values[2], values[3]};
    }

    std::unique_ptr<X11Connection> m_x11;
};

TEST_F(DialogsDesktopTest, AConfirmationIsWideEnoughForItsTitle) {
    QWidget window;
    window.resize(480, 360);
    window.show();
    WidgetDialogs dialogs(&window);

    // openbox's title font, as its default is (no theme of ours names one), taken bold to be safe
    QFont titleFont;
    titleFont.setFamilies({u"arial"_s, u"sans"_s});
    titleFont.setPointSize(8);
    titleFont.setBold(true);

    for (const QString &title : {u"Delete your account?"_s, u"Clear the history?"_s,
                                 u"Delete the transform \u201cWrite like a pirate for the weekly letter\u201d?"_s}) {
        SCOPED_TRACE(title.toStdString());
        bool answered = false;
        dialogs.confirm(Confirmation{title, u"This can't be undone."_s, u"Delete"_s, true},
                        [&](bool) { answered = true; });
        QMessageBox *box = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            box = window.findChild<QMessageBox *>();
            return box && box->isVisible() && frameExtents(std::uint32_t(box->winId()));
        })) << "openbox never framed the box";
        const std::array<std::uint32_t, 4> extents = *frameExtents(std::uint32_t(box->winId()));
        // the title bar holds the text and, each as high as the bar, the icon and three buttons
        const int titleBar = int(extents[2]);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(title) + 4 * titleBar;
        EXPECT_GE(box->width(), needed) << "title bar " << titleBar;
        box->reject();
        ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    }
}

} // namespace
