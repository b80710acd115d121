// Confirmations on the private desktop: openbox draws their titles, beside its own icon and
// buttons, and a box as narrow as its text would have the title cut short.
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <optional>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

using DialogsDesktopTest = OwnConnectionDesktopTest;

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
        // The box fixes its size as it shows, after its window was made: on screen once openbox
        // has framed the window and the server has it at that size (Qt's own idea of the size
        // can meanwhile fall back to the made window's while it hears of the first one).
        QMessageBox *box = nullptr;
        std::optional<QRect> onScreen;
        ASSERT_TRUE(processEventsUntil([&] {
            box = window.findChild<QMessageBox *>();
            if (!box || !box->isVisible() || !frameExtents(*m_x11, std::uint32_t(box->winId())))
                return false;
            onScreen = serverGeometry(*m_x11, std::uint32_t(box->winId()));
            return onScreen && onScreen->size() == box->minimumSize() && box->minimumSize() == box->maximumSize();
        })) << "openbox never framed the box at its size";
        // the title bar holds the text and, each as high as the bar, the icon and three buttons
        const int titleBar = frameExtents(*m_x11, std::uint32_t(box->winId()))->top();
        const int needed = QFontMetrics(titleFont).horizontalAdvance(title) + 4 * titleBar;
        EXPECT_GE(onScreen->width(), needed) << "title bar " << titleBar;
        box->reject();
        ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    }
}

} // namespace
