// Confirmations and the About window on the private desktop: openbox draws their titles, beside
// its own icon and buttons, and a window as narrow as its text would have the title cut short.
#include "Platform/X11/X11Connection.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Shell/AboutWindow.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include <QCoreApplication>

#include <QFont>
#include <QFontMetrics>
#include <QMessageBox>
#include <QRect>
#include <QWidget>

#include <xcb/xcb.h>

#include <functional>
#include <optional>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

using DialogsDesktopTest = OwnConnectionDesktopTest;

// openbox's title font, as its default is (no theme of ours names one), taken bold to be safe
QFont openboxTitleFont() {
    QFont titleFont;
    titleFont.setFamilies({u"arial"_s, u"sans"_s});
    titleFont.setPointSize(8);
    titleFont.setBold(true);
    return titleFont;
}

// A window fixes its size as it shows, after it was made: on screen once openbox has framed it
// and the server has it at that size (Qt's own idea of the size can meanwhile fall back to the
// made window's while it hears of the first one). Its title bar holds the text and, each as high
// as the bar, the icon and three buttons.
// `find` is asked again on each look: a window closed before may still be waiting to be deleted.
QWidget *expectTheTitleFits(X11Connection &x11, const std::function<QWidget *()> &find) {
    QWidget *window = nullptr;
    std::optional<QRect> onScreen;
    const bool framed = processEventsUntil([&] {
        window = find();
        if (!window || !window->isVisible() || !frameExtents(x11, std::uint32_t(window->winId())))
            return false;
        onScreen = serverGeometry(x11, std::uint32_t(window->winId()));
        return onScreen && onScreen->size() == window->minimumSize() && window->minimumSize() == window->maximumSize();
    });
    EXPECT_TRUE(framed) << "openbox never framed the window at its size";
    if (!framed)
        return window;
    const int titleBar = frameExtents(x11, std::uint32_t(window->winId()))->top();
    const int needed = QFontMetrics(openboxTitleFont()).horizontalAdvance(window->windowTitle()) + 4 * titleBar;
    EXPECT_GE(onScreen->width(), needed) << "title bar " << titleBar;
    return window;
}

TEST_F(DialogsDesktopTest, AConfirmationIsWideEnoughForItsTitle) {
    QWidget window;
    window.resize(480, 360);
    window.show();
    WidgetDialogs dialogs(&window);

    for (const QString &title : {u"Delete your account?"_s, u"Clear the history?"_s,
                                 u"Delete the transform \u201cWrite like a pirate for the weekly letter\u201d?"_s}) {
        SCOPED_TRACE(title.toStdString());
        bool answered = false;
        dialogs.confirm(Confirmation{title, u"This can't be undone."_s, u"Delete"_s, true},
                        [&](bool) { answered = true; });
        auto *box = qobject_cast<QMessageBox *>(expectTheTitleFits(*m_x11, [&]() -> QWidget * {
            for (QMessageBox *shown : window.findChildren<QMessageBox *>()) {
                if (shown->isVisible())
                    return shown;
            }
            return nullptr;
        }));
        ASSERT_NE(box, nullptr);
        box->reject();
        ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    }
}

TEST_F(DialogsDesktopTest, TheAboutWindowIsWideEnoughForItsTitle) {
    Appearance appearance(*QCoreApplication::instance());
    AboutWindow about(u"0.1.0"_s, std::nullopt, {}, appearance);
    about.show();
    expectTheTitleFits(*m_x11, [&]() -> QWidget * { return &about; });
}

} // namespace
