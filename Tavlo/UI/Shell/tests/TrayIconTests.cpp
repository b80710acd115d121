#include "Tavlo/UI/Shell/TrayIcon.h"

#include "Tavlo/UI/Shell/MenuItems.h"
#include "Testing/Images/ImageCompare.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Icon = StatusMenu::TrayIcon;

namespace {

// The menu's actions as lines, in the words of the model: "---", or the text as shown,
// "(disabled)", the key and whether the menu binds it.
std::vector<std::string> describe(QMenu &menu) {
    std::vector<std::string> lines;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            lines.emplace_back("---");
            continue;
        }
        // a key shown only follows the title after a tab
        const QStringList parts = action->iconText().split(u'\t');
        std::string line = parts.at(0).toStdString();
        if (!action->isEnabled())
            line += " (disabled)";
        if (parts.size() > 1)
            line += " [" + parts.at(1).toStdString() + " shown]";
        if (!action->shortcut().isEmpty())
            line += " [" + action->shortcut().toString(QKeySequence::NativeText).toStdString() + "]";
        lines.push_back(line);
    }
    return lines;
}

StatusMenu::State state() {
    StatusMenu::State s;
    s.ready = true;
    s.fnRunning = true;
    Transform qa = Transform::custom(u"Q&A"_s, Shortcut{20, Shortcut::option, u"3"_s});
    qa.instructions = u"Answer it."_s;
    Transform wide = Transform::custom(
        u"Wide"_s, Shortcut{40, Shortcut::control | Shortcut::option | Shortcut::shift | Shortcut::command, u"K"_s});
    wide.instructions = u"Widen it."_s;
    s.transforms = {Transform::polish(), qa, wide};
    s.lastDictation = u"<b>hi</b>"_s;
    s.blocker = u"Tom & Jerry"_s;
    return s;
}

QString plainOf(const QString &toolTip) {
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

QAction *actionTitled(QMenu &menu, const QString &shown) {
    for (QAction *action : menu.actions())
        if (action->iconText().section(u'\t', 0, 0) == shown)
            return action;
    return nullptr;
}

TEST(TrayIcon, TheMenuIsFilledFromTheProviderEachTimeItOpens) {
    TrayIcon tray;
    QStringList runs;
    int opened = 0;
    StatusMenu::State current = state();
    StatusMenu::Actions actions;
    actions.runTransform = [&](const QString &id) { runs << id; };
    tray.setMenuProvider([&] {
        ++opened;
        return StatusMenu::build(current, actions);
    });
    EXPECT_TRUE(tray.menu().actions().isEmpty());

    emit tray.menu().aboutToShow();
    EXPECT_EQ(opened, 1);
    const std::vector<std::string> expected = {
        "Shortcuts paused (disabled)",
        "Shortcuts blocked by Tom & Jerry…",
        "Open Tavlo",
        "---",
        "Polish [Alt+1 shown]",
        "Q&A [Alt+3 shown]",
        "Wide [Ctrl+Alt+Shift+Super+K shown]",
        "See What Changed (disabled) [Alt+O shown]",
        "---",
        "Copy Last Dictation",
        "---",
        "Check for Updates… (disabled)",
        "Settings… [Ctrl+,]",
        "Hide Tray Icon…",
        "About Tavlo",
        "Quit Tavlo [Ctrl+Q]",
    };
    EXPECT_EQ(describe(tray.menu()), expected);

    // names from outside show as written: no mnemonic, no markup
    QAction *qa = actionTitled(tray.menu(), u"Q&A"_s);
    ASSERT_NE(qa, nullptr);
    EXPECT_TRUE(QKeySequence::mnemonic(qa->text()).isEmpty());
    QAction *copy = actionTitled(tray.menu(), u"Copy Last Dictation"_s);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(plainOf(copy->toolTip()), u"<b>hi</b>"_s);
    EXPECT_FALSE(actionTitled(tray.menu(), u"Shortcuts blocked by Tom & Jerry…"_s)->icon().isNull());

    // chosen: runs once the menu's event is done, not inside it
    qa->trigger();
    EXPECT_TRUE(runs.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, QStringList{current.transforms.at(1).id});

    // the next opening reflects the moment: nothing is kept
    current.blocker.reset();
    current.transformsEnabled = false;
    current.lastDictation.reset();
    emit tray.menu().aboutToShow();
    EXPECT_EQ(opened, 2);
    const std::vector<std::string> later = {
        "Ready: hold fn to dictate (disabled)",
        "Open Tavlo",
        "---",
        "Check for Updates… (disabled)",
        "Settings… [Ctrl+,]",
        "Hide Tray Icon…",
        "About Tavlo",
        "Quit Tavlo [Ctrl+Q]",
    };
    EXPECT_EQ(describe(tray.menu()), later);
}

TEST(TrayIcon, ALeftClickOpensTheSameMenu) {
    TrayIcon tray;
    int opened = 0;
    tray.setMenuProvider([&] {
        ++opened;
        return StatusMenu::build(state(), {});
    });
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(tray.menu().isVisible());
    EXPECT_FALSE(tray.menu().actions().isEmpty());
    tray.menu().hide();
    // other activations leave it to the tray host
    emit tray.systemTrayIcon().activated(QSystemTrayIcon::MiddleClick);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(tray.menu().isVisible());
}

TEST(TrayIcon, PictureAndToolTipFollowTheIcon) {
    TrayIcon tray;
    for (const Icon icon : {Icon::warning, Icon::faded, Icon::mark}) {
        tray.setIcon(icon);
        EXPECT_EQ(tray.icon(), icon);
        EXPECT_EQ(tray.systemTrayIcon().toolTip(), icon == Icon::warning ? u"Tavlo needs setup"_s : u"Tavlo"_s);
        EXPECT_TRUE(tray.systemTrayIcon().icon().isMask());
        EXPECT_FALSE(tray.systemTrayIcon().icon().isNull());
    }
}

TEST(TrayIcon, TheFadedMarkIsTheMarkAtAFractionOfItsAlpha) {
    const QColor ink(20, 120, 220);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        const QImage full = TrayIcon::image(Icon::mark, ink, ratio).convertToFormat(QImage::Format_ARGB32);
        const QImage faded = TrayIcon::image(Icon::faded, ink, ratio).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(full.size(), faded.size());
        EXPECT_EQ(full.size(), QSize(int(26 * ratio), int(16 * ratio)));
        int inked = 0;
        for (int y = 0; y < full.height(); ++y) {
            for (int x = 0; x < full.width(); ++x) {
                const int a = qAlpha(full.pixel(x, y));
                if (a == 0) {
                    EXPECT_EQ(qAlpha(faded.pixel(x, y)), 0);
                    continue;
                }
                ++inked;
                EXPECT_NEAR(qAlpha(faded.pixel(x, y)), a * StatusMenu::fadedAlpha, 1.5);
            }
        }
        EXPECT_GT(inked, 20);
    }
}

TEST(TrayIcon, PicturesMatchTheirGoldens) {
    for (const qreal ratio : {1.0, 2.0}) {
        const int width = int(26 * ratio), height = int(16 * ratio), gap = int(4 * ratio);
        QImage sheet(3 * width + 4 * gap, height + 2 * gap, QImage::Format_ARGB32_Premultiplied);
        sheet.fill(QColor(236, 236, 240));
        QPainter painter(&sheet);
        int x = gap;
        for (const Icon icon : {Icon::mark, Icon::faded, Icon::warning}) {
            QImage image = TrayIcon::image(icon, QColor(30, 30, 36), ratio);
            image.setDevicePixelRatio(1);
            painter.drawImage(QPoint(x, gap), image);
            x += width + gap;
        }
        painter.end();
        const QString name = ratio == 1.0 ? u"tray-icons-1x.png"_s : u"tray-icons-2x.png"_s;
        EXPECT_TRUE(ImageCompare::matchesGolden(sheet, QStringLiteral(TAVLO_TEST_DATA "/") + name,
                                                {.perChannel = 8, .fraction = 0.01}));
    }
}

TEST(MenuItems, ActionTextDoublesEveryAmpersand) {
    EXPECT_EQ(MenuItems::actionText(u"Q&A"_s), u"Q&&A"_s);
    EXPECT_EQ(MenuItems::actionText(u"&&&"_s), u"&&&&&&"_s);
    EXPECT_EQ(MenuItems::actionText(u"Polish"_s), u"Polish"_s);
}

TEST(MenuItems, CommandItemsGoToTheCommandHandler) {
    QMenu menu;
    QStringList commands;
    const QList<StatusMenu::Menu> bar = StatusMenu::mainMenu();
    MenuItems::fill(menu, bar.at(1).items, Qt::black, [&](const QString &command) { commands << command; });
    std::vector<std::string> lines = describe(menu);
    EXPECT_EQ(lines, (std::vector<std::string>{"Undo [Ctrl+Z]", "Redo [Ctrl+Shift+Z]", "---", "Cut [Ctrl+X]",
                                               "Copy [Ctrl+C]", "Paste [Ctrl+V]", "Select All [Ctrl+A]"}));
    for (QAction *action : menu.actions())
        action->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(commands, (QStringList{u"undo"_s, u"redo"_s, u"cut"_s, u"copy"_s, u"paste"_s, u"selectAll"_s}));
}

TEST(MenuItems, TheMenuBarsEditItemsWorkOnTheFocusedField) {
    QMainWindow window;
    auto *central = new QWidget;
    auto *layout = new QVBoxLayout(central);
    auto *field = new QLineEdit(u"hello"_s);
    auto *button = new QPushButton(u"OK"_s);
    layout->addWidget(field);
    layout->addWidget(button);
    window.setCentralWidget(central);
    QStringList others;
    MenuItems::fillMenuBar(*window.menuBar(), StatusMenu::mainMenu(), [&](const QString &command) {
        if (!MenuItems::runOnFocus(command))
            others << command;
    });
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    std::vector<std::string> titles;
    for (QAction *menu : window.menuBar()->actions())
        titles.push_back(menu->text().toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Help"}));
    const auto choose = [&](const QString &title) {
        for (QAction *menu : window.menuBar()->actions())
            for (QAction *action : menu->menu()->actions())
                if (action->text() == title)
                    action->trigger();
        QCoreApplication::processEvents();
    };

    choose(u"Select All"_s);
    choose(u"Cut"_s);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), u"hello"_s);
    choose(u"Paste"_s);
    choose(u"Paste"_s);
    EXPECT_EQ(field->text(), u"hellohello"_s);
    choose(u"Undo"_s);
    EXPECT_EQ(field->text(), u"hello"_s);
    choose(u"Redo"_s);
    EXPECT_EQ(field->text(), u"hellohello"_s);

    // a focused widget without the slot: nothing happens to it
    button->setFocus();
    choose(u"Paste"_s);
    EXPECT_EQ(field->text(), u"hellohello"_s);
    // the application's own commands go to the caller
    choose(u"Settings…"_s);
    choose(u"About Tavlo"_s);
    choose(u"Quit"_s);
    EXPECT_EQ(others, (QStringList{u"paste"_s, u"settings"_s, u"about"_s, u"quit"_s}));

    choose(u"Close Window"_s);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
