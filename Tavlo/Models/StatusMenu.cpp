#include "Tavlo/Models/StatusMenu.h"

using namespace Qt::StringLiterals;

namespace StatusMenu {

namespace {

using Kind = DictationPhase::Kind;

const QString warningSymbol = u"exclamationmark.triangle"_s;

Item item(const QString &title, std::function<void()> action, QKeySequence key = {}) {
    Item result;
    result.title = title;
    result.action = std::move(action);
    result.key = std::move(key);
    return result;
}

Item commandItem(const QString &title, const QString &command, QKeySequence key = {}) {
    Item result;
    result.title = title;
    result.command = command;
    result.key = std::move(key);
    return result;
}

QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

} // namespace

QString statusLine(const State &state) {
    if (!state.ready)
        return u"Needs setup"_s;
    if (state.blocker)
        return u"Shortcuts paused"_s;
    if (!state.fnRunning)
        return u"Waiting for keyboard access"_s;
    switch (state.phase.kind()) {
    case Kind::idle:
    case Kind::armed:
        return u"Ready: hold %1 to dictate"_s.arg(state.fnKey);
    case Kind::finishing:
        return u"Writing…"_s;
    case Kind::recording:
        return u"Listening…"_s;
    }
    return {};
}

QList<Item> build(const State &state, const Actions &actions) {
    QList<Item> items;
    items.reserve(state.transforms.size() + 16); // the fixed items are fewer

    Item status = item(statusLine(state), nullptr);
    status.enabled = false;
    items.append(status);

    if (state.blocker) {
        Item blocked = item(u"Shortcuts blocked by "_s + *state.blocker + u"…"_s, actions.explainSecureInput);
        blocked.symbol = warningSymbol;
        items.append(blocked);
    }

    items.append(item(u"Open Tavlo"_s, actions.openHome));
    items.append(Item::separatorItem());

    if (state.transformsEnabled) {
        for (const Transform &transform : state.transforms) {
            if (!transform.isRunnable())
                continue;
            std::function<void()> run;
            if (actions.runTransform)
                run = [runTransform = actions.runTransform, id = transform.id] { runTransform(id); };
            Item entry = item(transform.name, std::move(run));
            if (transform.shortcut)
                entry.key = keyEquivalent(*transform.shortcut);
            entry.keyShownOnly = true;
            if (!entry.key.isEmpty())
                entry.keyText = transform.shortcut->display();
            items.append(entry);
        }
        Item changes = item(u"See What Changed"_s, actions.showChanges, keyEquivalent(Shortcut::viewChanges()));
        changes.keyShownOnly = true;
        changes.keyText = Shortcut::viewChanges().display();
        changes.enabled = state.hasLastChange;
        items.append(changes);
        items.append(Item::separatorItem());
    }

    if (state.lastDictation) {
        Item copy = item(u"Copy Last Dictation"_s, actions.copyLast);
        copy.toolTip = *state.lastDictation;
        items.append(copy);
        items.append(Item::separatorItem());
    }

    // Without an updater the package manager updates the application; the item stays, disabled.
    Item updates = item(u"Check for Updates…"_s, state.hasUpdater ? actions.checkForUpdates : nullptr);
    updates.enabled = state.hasUpdater;
    items.append(updates);
    items.append(item(u"Settings…"_s, actions.openSettings, ctrl(Qt::Key_Comma)));
    items.append(item(u"Hide Tray Icon…"_s, actions.hideMenuBarIcon));
    if (state.hasSupport)
        items.append(item(u"Contact Support…"_s, actions.contactSupport));
    items.append(item(u"About Tavlo"_s, actions.about));
    items.append(item(u"Quit Tavlo"_s, actions.quit, ctrl(Qt::Key_Q)));
    return items;
}

TrayIcon icon(const DictationPhase &phase, bool ready, bool fnRunning, const std::optional<QString> &blocker) {
    switch (phase.kind()) {
    case Kind::recording:
        return TrayIcon::mark;
    case Kind::finishing:
        return TrayIcon::faded;
    case Kind::idle:
    case Kind::armed:
        break;
    }
    return !ready || !fnRunning || blocker ? TrayIcon::warning : TrayIcon::mark;
}

QKeySequence keyEquivalent(const Shortcut &shortcut) {
    if (shortcut.key.size() != 1)
        return {};
    const QChar character = shortcut.key.at(0).toLower();
    // Qt names a printable key by its upper-case character.
    const int key = character.toUpper().unicode();
    Qt::KeyboardModifiers modifiers;
    if (shortcut.modifiers & Shortcut::control)
        modifiers |= Qt::ControlModifier;
    if (shortcut.modifiers & Shortcut::option)
        modifiers |= Qt::AltModifier;
    if (shortcut.modifiers & Shortcut::shift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut.modifiers & Shortcut::command)
        modifiers |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)));
}

QList<Menu> mainMenu() {
    return {
        {u"File"_s,
         {
             commandItem(u"Settings…"_s, u"settings"_s, ctrl(Qt::Key_Comma)),
             Item::separatorItem(),
             commandItem(u"Close Window"_s, u"close"_s, ctrl(Qt::Key_W)),
             commandItem(u"Quit"_s, u"quit"_s, ctrl(Qt::Key_Q)),
         }},
        {u"Edit"_s,
         {
             commandItem(u"Undo"_s, u"undo"_s, ctrl(Qt::Key_Z)),
             commandItem(u"Redo"_s, u"redo"_s, ctrl(Qt::Key_Z, Qt::ShiftModifier)),
             Item::separatorItem(),
             commandItem(u"Cut"_s, u"cut"_s, ctrl(Qt::Key_X)),
             commandItem(u"Copy"_s, u"copy"_s, ctrl(Qt::Key_C)),
             commandItem(u"Paste"_s, u"paste"_s, ctrl(Qt::Key_V)),
             commandItem(u"Select All"_s, u"selectAll"_s, ctrl(Qt::Key_A)),
         }},
        {u"Help"_s,
         {
             commandItem(u"About Tavlo"_s, u"about"_s),
         }},
    };
}

} // namespace StatusMenu
