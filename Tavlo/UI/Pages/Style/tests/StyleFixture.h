#pragma once

#include "Tavlo/Decoders/AppCatalog.h"
#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Tavlo/UI/Pages/Style/StyleView.h"
#include "Testing/UI/UiFixture.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QTest>

#include <memory>
#include <utility>

namespace StyleTesting {

// The Style page tests' fixture: the page a case opens, its tabs clicked as the user does, and
// the pointer kept off the cards unless a case moves it there.
class StylePageTest : public Testing::UiFixture {
protected:
    ~StylePageTest() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A new page with these launch arguments and catalogue in place of any earlier one, shown at
    // `size` with the pointer first off the screen, then parked.
    StyleView &openPage(LaunchArgs arguments, AppCatalog catalog, QSize size) {
        view.reset();
        args = std::make_unique<LaunchArgs>(std::move(arguments));
        context = std::make_unique<UiContext>(UiContext{ui.desktop, ui.clock, ui.ticker, ui.dialogs, ui.appearance,
                                                        ui.notifications, ui.fnKey, *args, ui.dictationKey});
        view = std::make_unique<StyleView>(*store, *context, std::move(catalog));
        QCursor::setPos(-1000, -1000);
        show(*view, size);
        parkPointer();
        return *view;
    }
    void clickTab(StyleView::Tab tab) {
        for (auto *b : view->findChildren<QAbstractButton *>())
            if (b->accessibleName() == StyleView::title(tab)) {
                b->click();
                break;
            }
        settle();
    }
    // The pointer over the page's title, where no card is: an earlier case may have left it
    // anywhere.
    void parkPointer() {
        QTest::mouseMove(view.get(), QPoint(40, 40));
        settle();
    }

    std::unique_ptr<LaunchArgs> args;
    std::unique_ptr<UiContext> context;
    std::unique_ptr<StyleView> view;
};

} // namespace StyleTesting
