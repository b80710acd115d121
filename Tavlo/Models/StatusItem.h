#pragma once

#include "Tavlo/Models/StatusMenu.h"

#include <QList>

#include <functional>

// The tray icon as the application sees it: shown or hidden, its picture, and where its menu's
// items come from (asked each time the menu opens).
class StatusItem {
public:
    using MenuProvider = std::function<QList<StatusMenu::Item>()>;

    virtual ~StatusItem() = default;

    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setIcon(StatusMenu::TrayIcon icon) = 0;
    virtual void setMenuProvider(MenuProvider provider) = 0;
};
