// The listen tap, the own-event ledger, held modifiers and the edit chords on a real X server,
// with real key events from FakeUser and real clients (GTK, Qt, xterm) receiving the chords.
#include "Platform/X11/X11Input.h"

#include "X11TestSupport.h"

#include "Base/Diagnostics.h"
#include "Platform/FnKeyMonitor.h"
#include "Platform/KeyCodes.h"
#include "Platform/SyntheticInput.h"
#include "Platform/X11/X11Connection.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/ManualClock.h"

#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <string>
#include <variant>
#include <vector>

using namespace Testing;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t ControlL = 0xffe3, ControlR = 0xffe4, ShiftL = 0xffe1, AltL = 0xffe9, SuperR = 0xffec,
                        Escape = 0xff1b;

struct LogLines {
    LogLines() {
        Diagnostics::setSink([this](const QString &line) { lines << line; });
    }
    ~LogLines() { Diagnostics::setSink({}); }
    QStringList lines;
};

// Runs setxkbmap inside the desktop; the layout goes back to plain US when the object goes.
class Layout {
public:
    explicit Layout(PrivateDesktop &desk) : m_desk(desk) {}
    ~Layout() { run({u"-layout"_s, u"us"_s, u"-option"_s, u""_s}); }
    bool run(const QStringList &arguments) {
        QProcess process;
        process.setProcessEnvironment(m_desk.environment());
        process.start(u"setxkbmap"_s, arguments);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

private:
    PrivateDesktop &m_desk;
};

class X11InputTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped())
            return;
        connection = openBackendConnection(desktop());
        ASSERT_TRUE(connection);
    }
    std::unique_ptr<X11Connection> connection;
};

// ---- the fn-key monitor on the tap

struct Step {
    enum Kind { down, up, tap, keycodeTap, advance, ownPaste, layout } kind;
    std::uint32_t keysym = 0;
    double seconds = 0;
    QStringList arguments = {};
};

struct MonitorCase {
    const char *name;
    std::uint32_t fnKeysym; // 0: the default
    std::vector<Step> steps;
    std::string expected;
    QString logged = {};
};

class X11InputMonitor : public X11InputTest, public ::testing::WithParamInterface<MonitorCase> {};

TEST_P(X11InputMonitor, GesturesFromRealKeys) {
    const MonitorCase &c = GetParam();
    LogLines log;
    ManualClock clock;
    X11Input input(*connection, clock);
    if (c.fnKeysym != 0)
        input.setFnKeysym(c.fnKeysym);
    FakeUser user(desktop().display());
    ASSERT_TRUE(user.isConnected());
    Layout layout(desktop());

    // A second tap counts what arrived, so each step waits until the tap has seen it.
    int seen = 0;
    std::unique_ptr<EventTap> counter = input.createListenTap(~InputEventMask{0}, [&](const InputEvent &) { ++seen; });
    ASSERT_TRUE(counter);
    counter->setEnabled(true);

    std::string got;
    FnKeyMonitor monitor(input, clock);
    const auto note = [&](const char *what) {
        if (!got.empty())
            got += ' ';
        got += what;
    };
    monitor.onFnChange = [&](bool down) { note(down ? "fn+" : "fn-"); };
    monitor.onHoldStart = [&] { note("hold"); };
    monitor.onHoldEnd = [&] { note("holdEnd"); };
    monitor.onDoubleTap = [&] { note("double"); };
    monitor.onEscape = [&] { note("escape"); };
    monitor.onUserInput = [&] { note("input"); };
    monitor.onOptionDown = [&] { note("option"); };
    ASSERT_TRUE(monitor.start());

    const auto waitSeen = [&](int events) {
        const int target = seen + events;
        return processEventsUntil([&] { return seen >= target; });
    };
    for (const Step &step : c.steps) {
        switch (step.kind) {
        case Step::down:
            ASSERT_TRUE(user.press(step.keysym));
            ASSERT_TRUE(waitSeen(1));
            break;
        case Step::up:
            ASSERT_TRUE(user.release(step.keysym));
            ASSERT_TRUE(waitSeen(1));
            break;
        case Step::tap:
            ASSERT_TRUE(user.tap(step.keysym));
            ASSERT_TRUE(waitSeen(2));
            break;
        case Step::keycodeTap:
            ASSERT_TRUE(user.pressKeycode(std::uint8_t(step.keysym)));
            ASSERT_TRUE(user.releaseKeycode(std::uint8_t(step.keysym)));
            ASSERT_TRUE(waitSeen(2));
            break;
        case Step::advance:
            clock.advanceSeconds(step.seconds);
            break;
        case Step::ownPaste:
            ASSERT_TRUE(input.postEditChord(EditAction::paste));
            ASSERT_TRUE(waitSeen(4));
            break;
        case Step::layout:
            ASSERT_TRUE(layout.run(step.arguments));
            // The mapping is read again on MappingNotify.
            ASSERT_TRUE(processEventsUntil([&] { return input.keysymOf(std::uint8_t(step.keysym)) == Escape; }));
            break;
        }
    }
    clock.advanceSeconds(1);
    EXPECT_EQ(got, c.expected);
    if (!c.logged.isEmpty()) {
        EXPECT_EQ(log.lines.count(c.logged), 1) << log.lines.join(u'\n').toStdString();
    }
}

const Step fnDown{Step::down, ControlR}, fnUp{Step::up, ControlR};
Step wait(double s) { return {Step::advance, 0, s}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, X11InputMonitor,
    ::testing::Values(
        MonitorCase{"Tap", {}, {fnDown, wait(0.05), fnUp}, "fn+ fn-"},
        MonitorCase{"Hold", {}, {fnDown, wait(0.2), fnUp}, "fn+ hold fn- holdEnd"},
        MonitorCase{"DoubleTap", {}, {fnDown, wait(0.05), fnUp, wait(0.1), fnDown, fnUp}, "fn+ fn- fn+ double fn-"},
        MonitorCase{"SecondPressAtTheWindowsEdge",
                    {},
                    {fnDown, wait(0.05), fnUp, wait(0.3), fnDown, wait(0.05), fnUp},
                    "fn+ fn- fn+ fn-"},
        MonitorCase{"EscapeTwice", {}, {{Step::tap, Escape}, {Step::tap, Escape}}, "escape escape"},
        MonitorCase{"CapsLockAsEscape",
                    {},
                    {{Step::layout, 66, 0, {u"-option"_s, u"caps:escape"_s}}, {Step::keycodeTap, 66}},
                    "escape"},
        MonitorCase{"AltIsOption", {}, {{Step::tap, AltL}}, "option"},
        MonitorCase{"ShiftWhileFnIsDown", {}, {fnDown, {Step::tap, ShiftL}, fnUp}, "fn+ fn-"},
        MonitorCase{"OwnPasteChordIsIgnored", {}, {{Step::ownPaste}}, ""},
        MonitorCase{
            "TypedPasteChordIsTheUsers", {}, {{Step::down, ControlL}, {Step::tap, 'v'}, {Step::up, ControlL}}, "input"},
        MonitorCase{"FnKeyMovesToSuperR",
                    SuperR,
                    {{Step::down, SuperR}, wait(0.2), {Step::up, SuperR}, fnDown, fnUp},
                    "fn+ hold fn- holdEnd"},
        // Control_R is a plain Control key then; the layout change reads the mapping again.
        MonitorCase{"FnKeyTheKeyboardLacks",
                    0xffe0 /* F35 */,
                    {fnDown, wait(0.2), fnUp, {Step::layout, 66, 0, {u"-option"_s, u"caps:escape"_s}}},
                    "",
                    u"The key playing fn (F35) is not on this keyboard"_s}),
    [](const auto &row) { return std::string(row.param.name); });

// ---- what the tap reports

TEST_F(X11InputTest, TapReportsPositionsFlagsAndOnlyWhileEnabled) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    std::vector<InputEvent> events;
    std::unique_ptr<EventTap> tap =
        input.createListenTap(~InputEventMask{0}, [&](const InputEvent &e) { events.push_back(e); });
    ASSERT_TRUE(tap);
    EXPECT_FALSE(tap->isEnabled());
    ASSERT_TRUE(user.tap('a'));
    // A disabled tap sees nothing; an enabled one from now on.
    tap->setEnabled(true);
    ASSERT_TRUE(user.press(AltL));
    ASSERT_TRUE(user.tap('a'));
    ASSERT_TRUE(user.release(AltL));
    ASSERT_TRUE(user.click(3));
    ASSERT_TRUE(user.click(2));
    ASSERT_TRUE(user.click(1));
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 6; }));
    processEventsUntil([] { return false; }, 100);
    const std::vector<InputEvent> expected{
        {InputEventType::flagsChanged, KeyCodes::option, ModifierFlag::option, 0},
        {InputEventType::keyDown, KeyCodes::a, ModifierFlag::option, 0},
        {InputEventType::keyUp, KeyCodes::a, ModifierFlag::option, 0},
        {InputEventType::flagsChanged, KeyCodes::option, 0, 0},
        {InputEventType::rightMouseDown, 0, 0, 0},
        {InputEventType::leftMouseDown, 0, 0, 0},
    };
    EXPECT_EQ(events, expected);
}

TEST_F(X11InputTest, OwnChordCarriesTheTagAndTheUsersDoesNot) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    std::vector<InputEvent> events;
    std::unique_ptr<EventTap> tap =
        input.createListenTap(~InputEventMask{0}, [&](const InputEvent &e) { events.push_back(e); });
    tap->setEnabled(true);
    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    // handled by the server before the user's key: it serves its clients in its own order
    ASSERT_TRUE(connection->sync());
    ASSERT_TRUE(user.tap('v'));
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 6; }));
    ASSERT_EQ(events.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(events[std::size_t(i)].userData, SyntheticInput::tag) << i;
    EXPECT_EQ(events[1],
              (InputEvent{InputEventType::keyDown, KeyCodes::v, ModifierFlag::control, SyntheticInput::tag}));
    EXPECT_EQ(events[4], (InputEvent{InputEventType::keyDown, KeyCodes::v, 0, 0}));
    EXPECT_EQ(events[5].userData, 0);

    // A ledger entry the server never echoes stops counting after a second: a later key of
    // another XTest client is the user's.
    events.clear();
    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 4; }));
    clock.advanceSeconds(1.5);
    ASSERT_TRUE(user.tap('v'));
    ASSERT_TRUE(processEventsUntil([&] { return events.size() >= 6; }));
    EXPECT_EQ(events[4].userData, 0);
}

TEST_F(X11InputTest, HeldModifierFlagsAreTheUsersKeys) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    EXPECT_EQ(input.heldModifierFlags(), 0u);
    ASSERT_TRUE(user.press(AltL));
    EXPECT_EQ(input.heldModifierFlags(), ModifierFlag::option);
    ASSERT_TRUE(user.release(AltL));
    ASSERT_TRUE(user.press(ControlR));
    EXPECT_EQ(input.heldModifierFlags(), ModifierFlag::fn);
    ASSERT_TRUE(user.release(ControlR));
    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    EXPECT_EQ(input.heldModifierFlags(), 0u);

    // While raw key events are followed they tell, once they have come in; our own chord's keys
    // still don't count.
    std::vector<std::pair<std::uint8_t, bool>> seen;
    const std::uint64_t watching =
        input.watchRawKeys([&](std::uint8_t keycode, bool down) { seen.emplace_back(keycode, down); });
    ASSERT_TRUE(user.press(AltL));
    ASSERT_TRUE(processEventsUntil([&] { return input.heldModifierFlags() == ModifierFlag::option; }));
    seen.clear();
    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() >= 4; }));
    EXPECT_EQ(input.heldModifierFlags(), ModifierFlag::option);
    ASSERT_TRUE(user.release(AltL));
    EXPECT_TRUE(processEventsUntil([&] { return input.heldModifierFlags() == 0u; }));
    input.unwatchRawKeys(watching);
}

TEST_F(X11InputTest, KeyCharacterFollowsTheLayout) {
    ManualClock clock;
    X11Input input(*connection, clock);
    Layout layout(desktop());
    struct Case {
        const char *layout;
        std::uint16_t keyCode;
        std::optional<QString> character;
    };
    // 16 is the Y position, 24 the key right of 0 (a dead acute under German), 41 the one right of L
    for (const Case &c : {
             Case{"us", 18, u"1"_s},
             Case{"us", 16, u"y"_s},
             Case{"us", 36, std::nullopt}, // Return types a control character
             Case{"de", 16, u"z"_s},
             Case{"de", 41, u"ö"_s},
             Case{"de", 24, std::nullopt},
             Case{"us", 24, u"="_s},
         }) {
        SCOPED_TRACE(testing::Message() << c.layout << " " << c.keyCode);
        ASSERT_TRUE(layout.run({u"-layout"_s, QString::fromLatin1(c.layout)}));
        EXPECT_EQ(input.keyCharacter(c.keyCode), c.character);
    }
    EXPECT_EQ(input.keyCharacter(0xffff), std::nullopt) << "no such key";
}

// ---- chords into real clients

std::optional<QString> entryValue(FieldsClient &fields, const QString &field) {
    const std::optional<QJsonObject> dump = fields.dump();
    if (!dump)
        return std::nullopt;
    return dump->value(field).toObject().value(u"value"_s).toString();
}

bool waitForValue(FieldsClient &fields, const QString &field, const std::function<bool(const QString &)> &ok) {
    return processEventsUntil([&] {
        const std::optional<QString> value = entryValue(fields, field);
        return value && ok(*value);
    });
}

TEST_F(X11InputTest, PasteFindsTheKeyByKeysymInEveryLayout) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    Layout layout(desktop());
    std::unique_ptr<FieldsClient> gtk = desktop().startGtkFields();
    ASSERT_TRUE(gtk) << desktop().lastError().toStdString();
    const QByteArray text = "pasted";
    ASSERT_TRUE(gtk->copy({{u"UTF8_STRING"_s, text}, {u"text/plain;charset=utf-8"_s, text}}));
    ASSERT_TRUE(user.activate(gtk->window()));
    ASSERT_TRUE(gtk->focus(u"entry"_s));

    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    EXPECT_TRUE(waitForValue(*gtk, u"entry"_s, [](const QString &v) { return v == u"pasted"_s; }));

    ASSERT_TRUE(layout.run({u"-layout"_s, u"us"_s, u"-variant"_s, u"dvorak"_s}));
    ASSERT_TRUE(processEventsUntil([&] { return input.keycodeOf('v') == 60; }));
    EXPECT_EQ(input.keycodeOf('c'), 31);
    EXPECT_EQ(input.keycodeOf('z'), 61);
    EXPECT_EQ(input.keysymOf(55), std::uint32_t('k')); // the position of V would send Ctrl+K
    ASSERT_TRUE(gtk->set(u"entry"_s, u""_s));
    ASSERT_TRUE(input.postEditChord(EditAction::paste));
    EXPECT_TRUE(waitForValue(*gtk, u"entry"_s, [](const QString &v) { return v == u"pasted"_s; }));
}

TEST_F(X11InputTest, UndoInTheQtFieldUnderGerman) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    Layout layout(desktop());
    std::unique_ptr<FieldsClient> qt = desktop().startQtFields();
    ASSERT_TRUE(qt) << desktop().lastError().toStdString();
    ASSERT_TRUE(user.activate(qt->window()));
    ASSERT_TRUE(qt->focus(u"entry"_s));
    ASSERT_TRUE(layout.run({u"-layout"_s, u"de"_s}));
    ASSERT_TRUE(processEventsUntil([&] { return input.keycodeOf('z') == 29; }));
    ASSERT_TRUE(user.type(u"ab"_s));
    ASSERT_TRUE(waitForValue(*qt, u"entry"_s, [](const QString &v) { return v == u"ab"_s; }));
    ASSERT_TRUE(input.postEditChord(EditAction::undo));
    EXPECT_TRUE(waitForValue(*qt, u"entry"_s, [](const QString &v) { return v.size() < 2; }));
}

TEST_F(X11InputTest, XtermGetsPasteButNeitherUndoNorCopy) {
    ManualClock clock;
    X11Input input(*connection, clock);
    FakeUser user(desktop().display());
    // The selection's owner first, and active once: openbox focuses a new window a while after it
    // is on screen, and a late focus on it after xterm was activated would have the chords judged
    // for the wrong application.
    std::unique_ptr<FieldsClient> owner = desktop().startGtkFields();
    ASSERT_TRUE(owner) << desktop().lastError().toStdString();
    ASSERT_TRUE(user.activate(owner->window()));
    std::unique_ptr<XtermClient> xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    const QByteArray text = "xyz";
    // A stock xterm pastes the primary selection (Shift+Insert), never the clipboard.
    ASSERT_TRUE(owner->copyPrimary({{u"UTF8_STRING"_s, text}, {u"text/plain;charset=utf-8"_s, text}}));
    ASSERT_TRUE(owner->copy({{u"UTF8_STRING"_s, "clipboard"}}));
    ASSERT_TRUE(user.activate(xterm->window()));

    EXPECT_EQ(input.frontmostChordTarget(), ChordTarget::selectionTerminal);
    EXPECT_FALSE(input.postEditChord(EditAction::undo));
    EXPECT_FALSE(input.postEditChord(EditAction::copy));
    EXPECT_TRUE(input.postEditChord(EditAction::paste));
    // Only the selection's bytes: Ctrl+Z or Ctrl+Shift+C would have sent bytes of their own.
    EXPECT_EQ(xterm->waitForBytes(text.size()), text);
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(xterm->received(), text);
    EXPECT_TRUE(xterm->isRunning());
}

} // namespace
