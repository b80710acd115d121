#pragma once

#include "Tavlo/Models/StatusMenu.h"

#include <QColor>
#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QMenuBar;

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

// Fills the menu bar with the menus (the main window's "Tavlo", "Edit", "Window").
void fillMenuBar(QMenuBar &bar, const QList<StatusMenu::Menu> &menus,
                 const std::function<void(const QString &command)> &command);

// Carries out an edit command ("undo", "redo", "cut", "copy", "paste", "selectAll") on the widget
// with the keyboard focus when it has that slot, or the window command "close" on the
// active window. False when there was nothing to do it on.
bool runOnFocus(const QString &command);

} // namespace MenuItems
