#pragma once

#include "Tavlo/Models/DictationPhase.h"
#include "TransformKit/Shortcut.h"
#include "TransformKit/Transform.h"

#include <QKeySequence>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The tray's menu and the main window's menu bar as plain data: what each item says, whether it
// can be chosen, the key it shows and what it does. The tray and the windows bind these lists to
// real menus; nothing here touches a widget.
namespace StatusMenu {

// The tray's picture.
enum class TrayIcon {
    mark,    // the brand mark at full strength
    faded,   // the brand mark at 0.45: a dictation is being written
    warning, // the warning triangle: something is missing
};

// The alpha of the faded mark.
inline constexpr double fadedAlpha = 0.45;

// Everything the tray menu is built from, read at the moment it opens.
struct State {
    DictationPhase phase = DictationPhase::idle();
    bool ready = false;
    bool fnRunning = false;
    // The application holding the keyboard, while one blocks the shortcuts.
    std::optional<QString> blocker;
    bool transformsEnabled = true;
    QList<Transform> transforms;
    bool hasLastChange = false;
    std::optional<QString> lastDictation;
    bool hasSupport = false;
    bool hasUpdater = false;
    // What the texts call the key that starts a dictation ("fn", "Right Ctrl").
    QString fnKey = QStringLiteral("fn");
};

// What the items do. A missing action leaves its item in place, doing nothing.
struct Actions {
    std::function<void(const QString &id)> runTransform;
    std::function<void()> showChanges;
    std::function<void()> openHome;
    std::function<void()> openSettings;
    std::function<void()> copyLast;
    std::function<void()> hideMenuBarIcon;
    std::function<void()> contactSupport;
    std::function<void()> explainSecureInput;
    std::function<void()> checkForUpdates;
    std::function<void()> about;
    std::function<void()> quit;
};

struct Item {
    // Shown as written: the binding takes care of mnemonic characters.
    QString title;
    bool enabled = true;
    bool separator = false;
    QKeySequence key;
    // The key is a global hot key's: the menu shows it but must not bind it as well. It is shown
    // as `keyText`, in the words the rest of the application uses (Qt would write "Meta").
    bool keyShownOnly = false;
    QString keyText;
    // Plain text.
    QString toolTip;
    // A symbol name of the indicators' registry; empty for none.
    QString symbol;
    // For the menu bar's items, which act on whatever has the focus or on the application:
    // "settings", "close", "quit", "undo", "redo", "cut", "copy", "paste", "selectAll", "about".
    // Empty for the others.
    QString command;
    std::function<void()> action;

    static Item separatorItem() {
        Item item;
        item.separator = true;
        item.enabled = false;
        return item;
    }
};

struct Menu {
    QString title;
    QList<Item> items;
};

// The status line at the top of the menu: the first rule that applies.
QString statusLine(const State &state);

// The tray menu's items, in order, for this state.
QList<Item> build(const State &state, const Actions &actions);

// The tray's picture for the dictation phase and what is missing.
TrayIcon icon(const DictationPhase &phase, bool ready, bool fnRunning, const std::optional<QString> &blocker);

// The key a menu item shows for a transform's shortcut: only a one-character key label, with
// the shortcut's control, option, shift and command bits as Ctrl, Alt, Shift and Super. Empty
// for any other shortcut.
QKeySequence keyEquivalent(const Shortcut &shortcut);

// The main window's menu bar as Linux applications have it: "File" (Settings, Close Window,
// Quit), "Edit" and "Help" (About). Minimizing and hiding are the window manager's.
QList<Menu> mainMenu();

} // namespace StatusMenu
