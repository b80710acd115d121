#pragma once

#include "Tavlo/StatusMenu.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QMenu;

// Binds the menus' plain items to real menus.
namespace MenuItems {

// A title as an action's text: every "&" doubled, so the title shows as written instead of
// marking a mnemonic.
QString actionText(const QString &title);

// Replaces the menu's actions with the items. A chosen item runs after the menu has closed; an
// item with a command instead of an action hands the command to `command`. Tool tips are plain
// text; symbols are drawn in `symbolColour`.
void fill(QMenu &menu, const QList<StatusMenu::Item> &items, const QColor &symbolColour,
          const std::function<void(const QString &command)> &command = {});

} // namespace MenuItems
