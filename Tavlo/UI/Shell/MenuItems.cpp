#include "Tavlo/UI/Shell/MenuItems.h"

#include "Fonts/SymbolIcon.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QTextDocument>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace MenuItems {

namespace {
constexpr int symbolSize = 16;
}

QString actionText(const QString &title) {
    QString text = title;
    text.replace(u'&', u"&&"_s);
    return text;
}

void fill(QMenu &menu, const QList<StatusMenu::Item> &items, const QColor &symbolColour,
          const std::function<void(const QString &command)> &command) {
    // Removed from the menu at once, deleted later: the action being chosen may be on the stack.
    for (QAction *old : menu.actions()) {
        menu.removeAction(old);
        if (old->parent() == &menu)
            old->deleteLater();
    }
    menu.setToolTipsVisible(true);
    for (const StatusMenu::Item &item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        QString text = actionText(item.title);
        // A global hot key's: shown after a tab in the application's own words, not bound (and
        // not a QAction shortcut, whose text says "Meta" for Super).
        if (item.keyShownOnly && !item.keyText.isEmpty())
            text += u'\t' + actionText(item.keyText);
        auto *action = new QAction(text, &menu);
        action->setEnabled(item.enabled);
        if (!item.key.isEmpty() && !item.keyShownOnly) {
            action->setShortcut(item.key);
            action->setShortcutContext(Qt::WindowShortcut);
        }
        if (!item.toolTip.isEmpty())
            action->setToolTip(Qt::convertFromPlainText(item.toolTip, Qt::WhiteSpaceNormal));
        if (!item.symbol.isEmpty()) {
            QIcon icon;
            for (const qreal ratio : {1.0, 2.0})
                icon.addPixmap(SymbolIcon::pixmap(item.symbol, symbolSize, symbolColour, ratio));
            action->setIcon(icon);
        }
        std::function<void()> run = item.action;
        if (!run && !item.command.isEmpty() && command)
            run = [command, name = item.command] { command(name); };
        if (run) {
            // After the menu has closed and its event handling is done: an action may open a
            // modal alert, during which the menu can open again and rebuild.
            QObject::connect(action, &QAction::triggered, QCoreApplication::instance(),
                             [run] { QTimer::singleShot(0, QCoreApplication::instance(), run); });
        }
        menu.addAction(action);
    }
}

void fillMenuBar(QMenuBar &bar, const QList<StatusMenu::Menu> &menus,
                 const std::function<void(const QString &command)> &command) {
    bar.clear();
    for (const StatusMenu::Menu &entry : menus) {
        QMenu *menu = bar.addMenu(actionText(entry.title));
        fill(*menu, entry.items, menu->palette().color(QPalette::Text), command);
    }
}

bool runOnFocus(const QString &command) {
    static const QStringList editCommands{u"undo"_s, u"redo"_s, u"cut"_s, u"copy"_s, u"paste"_s, u"selectAll"_s};
    if (editCommands.contains(command)) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        const QByteArray slot = command.toLatin1();
        if (focus->metaObject()->indexOfSlot(QByteArray(slot + "()").constData()) < 0)
            return false;
        return QMetaObject::invokeMethod(focus, slot.constData());
    }
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return false;
    if (command == u"close"_s)
        return window->close();
    return false;
}

} // namespace MenuItems
