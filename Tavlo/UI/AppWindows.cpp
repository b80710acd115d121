#include "Tavlo/UI/AppWindows.h"

#include <QApplication>
#include <QWidget>

void AppWindows::bringToFront() {
    QWidget *first = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = window->windowType();
        if (!window->isVisible() || (type != Qt::Window && type != Qt::Dialog) ||
            window->testAttribute(Qt::WA_ShowWithoutActivating) ||
            window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            continue;
        window->raise();
        if (!first)
            first = window;
    }
    if (first)
        first->activateWindow();
}
