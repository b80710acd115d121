#include "Tavlo/Models/StatusMenu.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using Phase = DictationPhase;
using StatusMenu::TrayIcon;

namespace {

// One menu line: "---" is a separator; the key in Qt's portable text, "" for none.
struct Row {
    const char *title;
    bool enabled = true;
    const char *key = "";
};

const char *const separator = "---";

std::vector<std::string> describe(const QList<StatusMenu::Item> &items) {
    std::vector<std::string> lines;
    for (const StatusMenu::Item &item : items) {
        if (item.separator) {
            lines.emplace_back(separator);
            continue;
        }
        std::string line = item.title.toStdString();
        if (!item.enabled)
            line += " (disabled)";
        if (!item.key.isEmpty())
            line += " [" + item.key.toString(QKeySequence::PortableText).toStdString() + "]";
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> describe(const std::vector<Row> &rows) {
    std::vector<std::string> lines;
    for (const Row &row : rows) {
        if (std::string(row.title) == separator) {
            lines.emplace_back(separator);
            continue;
        }
        std::string line = row.title;
        if (!row.enabled)
            line += " (disabled)";
        if (*row.key)
            line += std::string(" [") + row.key + "]";
        lines.push_back(line);
    }
    return lines;
}

StatusMenu::State readyState() {
    StatusMenu::State state;
    state.ready = true;
    state.fnRunning = true;
    state.transforms = Transform::defaults();
    return state;
}

const StatusMenu::Item *find(const QList<StatusMenu::Item> &items, const QString &title) {
    for (const StatusMenu::Item &item : items)
        if (item.title == title)
            return &item;
    return nullptr;
}

TEST(StatusMenu, BuildListsTheItemsForTheState) {
    Transform blank = Transform::custom(u"Blank"_s);
    blank.instructions = u"  \n"_s;
    Transform functionKey = Transform::custom(u"Shout"_s, Shortcut{122, Shortcut::control | Shortcut::shift, u"F1"_s});
    functionKey.instructions = u"Upper-case it."_s;

    struct Case {
        const char *name;
        std::function<void(StatusMenu::State &)> edit;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        {"ready and idle with the default transforms",
         [](StatusMenu::State &) {},
         {{"Ready: hold fn to dictate", false},
          {"Open Tavlo"},
          {separator},
          {"Polish", true, "Alt+1"},
          {"Prompt Engineer", true, "Alt+2"},
          {"See What Changed", false, "Alt+O"},
          {separator},
          {"Check for Updates…", false},
          {"Settings…", true, "Ctrl+,"},
          {"Hide Tray Icon…"},
          {"About Tavlo"},
          {"Quit Tavlo", true, "Ctrl+Q"}}},
        {"transforms off",
         [](StatusMenu::State &s) { s.transformsEnabled = false; },
         {{"Ready: hold fn to dictate", false},
          {"Open Tavlo"},
          {separator},
          {"Check for Updates…", false},
          {"Settings…", true, "Ctrl+,"},
          {"Hide Tray Icon…"},
          {"About Tavlo"},
          {"Quit Tavlo", true, "Ctrl+Q"}}},
        {"a blank custom transform and one on a function key",
         [&](StatusMenu::State &s) {
             s.transforms = {blank, Transform::polish(), functionKey};
         },
         {{"Ready: hold fn to dictate", false},
          {"Open Tavlo"},
          {separator},
          {"Polish", true, "Alt+1"},
          {"Shout"},
          {"See What Changed", false, "Alt+O"},
          {separator},
          {"Check for Updates…", false},
          {"Settings…", true, "Ctrl+,"},
          {"Hide Tray Icon…"},
          {"About Tavlo"},
          {"Quit Tavlo", true, "Ctrl+Q"}}},
        {"a blocking application",
         [](StatusMenu::State &s) {
             s.blocker = u"Editor"_s;
             s.transformsEnabled = false;
         },
         {{"Shortcuts paused", false},
          {"Shortcuts blocked by Editor…"},
          {"Open Tavlo"},
          {separator},
          {"Check for Updates…", false},
          {"Settings…", true, "Ctrl+,"},
          {"Hide Tray Icon…"},
          {"About Tavlo"},
          {"Quit Tavlo", true, "Ctrl+Q"}}},
        {"a last dictation, a last change, a support address and an updater",
         [](StatusMenu::State &s) {
             s.lastDictation = u"Meet me at noon."_s;
             s.hasLastChange = true;
             s.hasSupport = true;
             s.hasUpdater = true;
             s.fnKey = u"Right Ctrl"_s;
         },
         {{"Ready: hold Right Ctrl to dictate", false},
          {"Open Tavlo"},
          {separator},
          {"Polish", true, "Alt+1"},
          {"Prompt Engineer", true, "Alt+2"},
          {"See What Changed", true, "Alt+O"},
          {separator},
          {"Copy Last Dictation"},
          {separator},
          {"Check for Updates…"},
          {"Settings…", true, "Ctrl+,"},
          {"Hide Tray Icon…"},
          {"Contact Support…"},
          {"About Tavlo"},
          {"Quit Tavlo", true, "Ctrl+Q"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StatusMenu::State state = readyState();
        c.edit(state);
        EXPECT_EQ(describe(StatusMenu::build(state, {})), describe(c.rows));
    }
}

TEST(StatusMenu, ItemsCarryTheirSymbolToolTipAndAction) {
    StatusMenu::State state = readyState();
    state.blocker = u"Editor"_s;
    state.lastDictation = u"First line\nsecond <b>line</b>"_s;

    QStringList calls;
    StatusMenu::Actions actions;
    actions.runTransform = [&](const QString &id) { calls << u"run "_s + id; };
    actions.explainSecureInput = [&] { calls << u"explain"_s; };
    actions.copyLast = [&] { calls << u"copy"_s; };
    const QList<StatusMenu::Item> items = StatusMenu::build(state, actions);

    const StatusMenu::Item *blocked = find(items, u"Shortcuts blocked by Editor…"_s);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->symbol, u"exclamationmark.triangle"_s);
    const StatusMenu::Item *copy = find(items, u"Copy Last Dictation"_s);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->toolTip, *state.lastDictation);

    // the transforms' keys are the global hot keys', shown only; the application's own are bound
    EXPECT_TRUE(find(items, u"Polish"_s)->keyShownOnly);
    EXPECT_TRUE(find(items, u"See What Changed"_s)->keyShownOnly);
    EXPECT_FALSE(find(items, u"Settings…"_s)->keyShownOnly);
    EXPECT_FALSE(find(items, u"Quit Tavlo"_s)->keyShownOnly);

    for (const QString &title : {u"Prompt Engineer"_s, u"Shortcuts blocked by Editor…"_s, u"Copy Last Dictation"_s})
        find(items, title)->action();
    EXPECT_EQ(calls, (QStringList{u"run prompt-engineer"_s, u"explain"_s, u"copy"_s}));
    // the status line does nothing, and items whose action is missing carry none
    EXPECT_FALSE(items.first().action);
    EXPECT_FALSE(find(items, u"Open Tavlo"_s)->action);
}

TEST(StatusMenu, StatusLineAndIconFollowThePhaseAndWhatIsMissing) {
    struct Case {
        Phase phase;
        bool ready;
        bool fnRunning;
        bool blocked;
        const char *line;
        TrayIcon icon;
    };
    const Phase idle = Phase::idle(), armed = Phase::armed(), finishing = Phase::finishing();
    const Phase held = Phase::recording(false), handsFree = Phase::recording(true);
    const Case cases[] = {
        {idle, true, true, false, "Ready: hold fn to dictate", TrayIcon::mark},
        {armed, true, true, false, "Ready: hold fn to dictate", TrayIcon::mark},
        {held, true, true, false, "Listening…", TrayIcon::mark},
        {handsFree, true, true, false, "Listening…", TrayIcon::mark},
        {finishing, true, true, false, "Writing…", TrayIcon::faded},
        // what is missing, in the order the line looks at it
        {idle, false, true, false, "Needs setup", TrayIcon::warning},
        {idle, false, false, true, "Needs setup", TrayIcon::warning},
        {idle, true, false, true, "Shortcuts paused", TrayIcon::warning},
        {armed, true, true, true, "Shortcuts paused", TrayIcon::warning},
        {idle, true, false, false, "Waiting for keyboard access", TrayIcon::warning},
        {armed, true, false, false, "Waiting for keyboard access", TrayIcon::warning},
        // a recording keeps the mark, a finishing dictation fades, whatever is missing
        {held, false, false, true, "Needs setup", TrayIcon::mark},
        {handsFree, true, false, false, "Waiting for keyboard access", TrayIcon::mark},
        {finishing, false, true, false, "Needs setup", TrayIcon::faded},
        {finishing, true, true, true, "Shortcuts paused", TrayIcon::faded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phase.toString().toStdString() + " ready=" + std::to_string(c.ready) +
                     " fn=" + std::to_string(c.fnRunning) + " blocked=" + std::to_string(c.blocked));
        StatusMenu::State state;
        state.phase = c.phase;
        state.ready = c.ready;
        state.fnRunning = c.fnRunning;
        if (c.blocked)
            state.blocker = u"Terminal"_s;
        EXPECT_EQ(StatusMenu::statusLine(state), QString::fromUtf8(c.line));
        EXPECT_EQ(StatusMenu::build(state, {}).first().title, QString::fromUtf8(c.line));
        EXPECT_EQ(StatusMenu::icon(c.phase, c.ready, c.fnRunning, state.blocker), c.icon);
    }
}

TEST(StatusMenu, KeyEquivalentIsAOneCharacterLabelWithItsModifiers) {
    struct Case {
        int modifiers;
        const char *label;
        const char *key; // portable text; "" for none
    };
    const Case cases[] = {
        {Shortcut::option, "1", "Alt+1"},
        {Shortcut::option, "O", "Alt+O"},
        {Shortcut::option, "o", "Alt+O"},
        {Shortcut::control | Shortcut::shift, "K", "Ctrl+Shift+K"},
        {Shortcut::command, ";", "Meta+;"},
        {Shortcut::control | Shortcut::option | Shortcut::shift | Shortcut::command, "2", "Meta+Ctrl+Alt+Shift+2"},
        // bits other than the four are ignored
        {Shortcut::option | 1 | 1024 | 65536, "3", "Alt+3"},
        {0, "x", "X"},
        // longer or missing labels show nothing
        {Shortcut::control | Shortcut::shift, "F1", ""},
        {Shortcut::option, "Space", ""},
        {Shortcut::option, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.modifiers));
        const QKeySequence key = StatusMenu::keyEquivalent(Shortcut{18, c.modifiers, QString::fromUtf8(c.label)});
        EXPECT_EQ(key.toString(QKeySequence::PortableText), QString::fromUtf8(c.key));
    }
}

TEST(StatusMenu, MainMenuIsFileEditAndHelp) {
    std::vector<std::string> lines;
    for (const StatusMenu::Menu &menu : StatusMenu::mainMenu()) {
        for (const StatusMenu::Item &item : menu.items) {
            if (item.separator) {
                lines.push_back(menu.title.toStdString() + ": ---");
                continue;
            }
            EXPECT_FALSE(item.action) << item.title.toStdString();
            lines.push_back(menu.title.toStdString() + ": " + item.title.toStdString() + " " +
                            item.command.toStdString() + " " +
                            item.key.toString(QKeySequence::PortableText).toStdString());
        }
    }
    const std::vector<std::string> expected = {
        "File: Settings… settings Ctrl+,",
        "File: ---",
        "File: Close Window close Ctrl+W",
        "File: Quit quit Ctrl+Q",
        "Edit: Undo undo Ctrl+Z",
        "Edit: Redo redo Ctrl+Shift+Z",
        "Edit: ---",
        "Edit: Cut cut Ctrl+X",
        "Edit: Copy copy Ctrl+C",
        "Edit: Paste paste Ctrl+V",
        "Edit: Select All selectAll Ctrl+A",
        "Help: About Tavlo about ",
    };
    EXPECT_EQ(lines, expected);
}

} // namespace
