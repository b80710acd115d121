#pragma once

#include "Base/FrameTicker.h"
#include "Platform/Sim/SimDesktop.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Dialogs.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "Testing/ManualClock.h"
#include "Testing/TempHome.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

// What the page benchmarks build a page on.
namespace BenchPage {

// Nothing on the pages measured asks a question.
class NoDialogs final : public Dialogs {
public:
    void confirm(Confirmation, std::function<void(bool)> answer) override { answer(false); }
    void chooseFiles(FileRequest, std::function<void(QStringList)> answer) override { answer({}); }
    void chooseApps(AppRequest, std::function<void(QStringList)> answer) override { answer({}); }
};

// A store in a home of its own that writes no files, the simulated desktop on a manual clock and
// the context a page is handed.
struct Context {
    Testing::TempHome home;
    ManualClock clock;
    SimDesktop desktop{clock};
    FrameTicker ticker{clock};
    NoDialogs dialogs;
    Notifications notifications;
    Appearance appearance{*QCoreApplication::instance()};
    UiContext context{desktop, clock, ticker, dialogs, appearance, notifications, KeyName(QStringLiteral("fn"))};
    AppStore store{clock};

    Context() { store.setKeepsChanges(false); }
};

// What the event loop does before the next paint: posted layouts and updates, then events.
inline void settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The whole widget painted into a fresh transparent image.
inline QImage paint(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

} // namespace BenchPage
