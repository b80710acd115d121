// The services on the X11 desktop against the private session's real clients, on the real clock:
// the timing cases keep margins a busy machine keeps.
#include "X11DesktopHarness.h"

#include "Platform/ClipboardSwap.h"
#include "Platform/FnKeyMonitor.h"
#include "Platform/HotKey.h"
#include "Platform/SecureInput.h"
#include "Platform/SelectionReader.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/X11Pasteboard.h"
#include "Testing/TaskRunner.h"

#include <QElapsedTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class X11EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = harness.unavailable())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(harness.failure().isEmpty()) << harness.failure().toStdString();
    }
    void runFor(int ms) {
        harness.runUntil([] { return false; }, Clock::milliseconds(ms));
    }

    X11DesktopHarness harness;
};

constexpr Testing::FakeUser::Keysym altL = 0xffe9, digit1 = 0x31;

struct FnEvents {
    int holdStart = 0;
    int holdEnd = 0;
    int doubleTap = 0;
    int escape = 0;
    int optionDown = 0;
    bool operator==(const FnEvents &) const = default;
};

void PrintTo(const FnEvents &e, std::ostream *os) {
    *os << "{holdStart " << e.holdStart << ", holdEnd " << e.holdEnd << ", doubleTap " << e.doubleTap << ", escape "
        << e.escape << ", optionDown " << e.optionDown << "}";
}

TEST_F(X11EndToEndTest, TheFnMonitorHearsTheUserOnTheRealTap) {
    // Each step: a key by its stored code, down or up, then the milliseconds to let pass.
    struct Step {
        std::uint16_t key;
        bool down;
        int afterMs;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        FnEvents expected;
    };
    const Case cases[] = {
        {"held 0.6 s", {{KeyCodes::fn, true, 600}, {KeyCodes::fn, false, 300}}, {1, 1, 0, 0, 0}},
        {"press, release, press 0.05 s apart",
         {{KeyCodes::fn, true, 50}, {KeyCodes::fn, false, 50}, {KeyCodes::fn, true, 50}, {KeyCodes::fn, false, 400}},
         {0, 0, 1, 0, 0}},
        {"escape", {{KeyCodes::escape, true, 20}, {KeyCodes::escape, false, 200}}, {0, 0, 0, 1, 0}},
        {"alt", {{KeyCodes::option, true, 20}, {KeyCodes::option, false, 200}}, {0, 0, 0, 0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FnKeyMonitor monitor(harness.desktop().inputEvents(), harness.clock());
        FnEvents seen;
        monitor.onHoldStart = [&] { ++seen.holdStart; };
        monitor.onHoldEnd = [&] { ++seen.holdEnd; };
        monitor.onDoubleTap = [&] { ++seen.doubleTap; };
        monitor.onEscape = [&] { ++seen.escape; };
        monitor.onOptionDown = [&] { ++seen.optionDown; };
        ASSERT_TRUE(monitor.start());
        runFor(50);
        for (const Step &step : c.steps) {
            if (step.down)
                harness.holdKey(step.key);
            else
                harness.releaseKey(step.key);
            runFor(step.afterMs);
        }
        EXPECT_EQ(seen, c.expected);
    }
}

// The key playing fn is one people use in chords: a chord with it starts nothing (no hold, or
// the hold it began is taken back), and the chord's other key reaches the application.
TEST_F(X11EndToEndTest, ChordsWithTheDictationKeyStartNothing) {
    constexpr Testing::FakeUser::Keysym controlR = 0xffe4, superR = 0xffec, shiftL = 0xffe1, keyA = 0x61, keyT = 0x74,
                                        escape = 0xff1b;
    enum class Act { down, up, button };
    struct Step {
        Act act;
        Testing::FakeUser::Keysym keysym; // the dictation key when 0
        int afterMs;
    };
    struct Case {
        const char *name;
        Testing::FakeUser::Keysym dictationKey;
        std::vector<Step> steps;
        FnEvents expected;
        int chords;
        bool heldAtChord = false; // the hold had started when the chord came
    };
    const Case cases[] = {
        {"Right Ctrl+A",
         controlR,
         {{Act::down, 0, 30}, {Act::down, keyA, 20}, {Act::up, keyA, 20}, {Act::up, 0, 400}},
         {0, 0, 0, 0, 0},
         1},
        {"Right Ctrl+A after the hold began",
         controlR,
         {{Act::down, 0, 400}, {Act::down, keyA, 20}, {Act::up, keyA, 20}, {Act::up, 0, 400}},
         {1, 0, 0, 0, 0},
         1,
         true},
        {"Right Ctrl+Shift+T",
         controlR,
         {{Act::down, 0, 30},
          {Act::down, shiftL, 20},
          {Act::down, keyT, 20},
          {Act::up, keyT, 20},
          {Act::up, shiftL, 20},
          {Act::up, 0, 400}},
         {0, 0, 0, 0, 0},
         1},
        {"Right Ctrl with a mouse click",
         controlR,
         {{Act::down, 0, 30}, {Act::button, 0, 20}, {Act::up, 0, 400}},
         {0, 0, 0, 0, 0},
         1},
        {"Right Super+A",
         superR,
         {{Act::down, 0, 30}, {Act::down, keyA, 20}, {Act::up, keyA, 20}, {Act::up, 0, 400}},
         {0, 0, 0, 0, 0},
         1},
        {"Right Ctrl held", controlR, {{Act::down, 0, 600}, {Act::up, 0, 300}}, {1, 1, 0, 0, 0}, 0},
        {"Right Super double tap",
         superR,
         {{Act::down, 0, 50}, {Act::up, 0, 50}, {Act::down, 0, 50}, {Act::up, 0, 400}},
         {0, 0, 1, 0, 0},
         0},
        {"Right Ctrl with Escape",
         controlR,
         {{Act::down, 0, 400}, {Act::down, escape, 20}, {Act::up, escape, 20}, {Act::up, 0, 300}},
         {1, 1, 0, 1, 0},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        harness.x11().input().setFnKeysym(c.dictationKey);
        harness.focusField(u"a whole paragraph"_s, {0, 0});
        FnKeyMonitor monitor(harness.desktop().inputEvents(), harness.clock());
        FnEvents seen;
        int chords = 0;
        bool heldAtChord = false;
        monitor.onHoldStart = [&] { ++seen.holdStart; };
        monitor.onHoldEnd = [&] { ++seen.holdEnd; };
        monitor.onDoubleTap = [&] { ++seen.doubleTap; };
        monitor.onEscape = [&] { ++seen.escape; };
        monitor.onOptionDown = [&] { ++seen.optionDown; };
        monitor.onChord = [&] {
            ++chords;
            heldAtChord = seen.holdStart > 0;
        };
        ASSERT_TRUE(monitor.start());
        runFor(50);
        for (const Step &step : c.steps) {
            const Testing::FakeUser::Keysym keysym = step.keysym ? step.keysym : c.dictationKey;
            switch (step.act) {
            case Act::down:
                harness.user().press(keysym);
                break;
            case Act::up:
                harness.user().release(keysym);
                break;
            case Act::button:
                harness.user().click(1);
                break;
            }
            runFor(step.afterMs);
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(chords, c.chords);
        EXPECT_EQ(heldAtChord, c.heldAtChord);
        if (c.dictationKey == controlR && c.steps.size() > 1 && c.steps[1].keysym == keyA) {
            // Ctrl+A reached the field: what is typed next replaces the whole paragraph
            harness.user().type(u"x"_s);
            EXPECT_TRUE(harness.runUntil([&] { return harness.fieldText() == u"x"_s; }, Clock::seconds(2.0)))
                << harness.fieldText().value_or(u"(none)"_s).toStdString();
        }
    }
    harness.x11().input().setFnKeysym(KeyCodes::defaultFnKeysym);
}

TEST_F(X11EndToEndTest, APasteWePostGivesTheFnMonitorNothing) {
    harness.focusField(u"Hello "_s, {6, 0});
    FnKeyMonitor monitor(harness.desktop().inputEvents(), harness.clock());
    int events = 0;
    monitor.onHoldStart = monitor.onHoldEnd = monitor.onDoubleTap = monitor.onEscape = monitor.onOptionDown =
        monitor.onUserInput = [&] { ++events; };
    ASSERT_TRUE(monitor.start());
    harness.copyElsewhere(u"pasted"_s);
    ASSERT_TRUE(SyntheticInput::command(harness.desktop().inputEvents(), EditAction::paste));
    EXPECT_TRUE(harness.runUntil([&] { return harness.fieldText() == u"Hello pasted"_s; }, Clock::seconds(2.0)));
    runFor(200);
    EXPECT_EQ(events, 0);
}

} // namespace

namespace TextInserter {
inline void PrintTo(const Outcome &outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }
} // namespace TextInserter

namespace {

TEST_F(X11EndToEndTest, InsertsAndGivesTheUsersClipboardBackByteForByte) {
    const QByteArray plain = "the user's copy";
    const QByteArray html = "<b>the user's</b> copy";
    enum class Target { gtk, qt, xterm };
    struct Case {
        const char *name;
        Target target;
        // The Qt target fetches our clipboard synchronously, its main loop waiting for us: busy
        // when the paste arrives, it fetches late, while the inserter already waits.
        double stallSeconds = 0;
    };
    const Case cases[] = {
        {"GTK entry", Target::gtk},
        {"Qt line edit", Target::qt},
        {"Qt line edit busy for 0.8 s when the paste arrives", Target::qt, 0.8},
        {"xterm", Target::xterm},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Testing::XtermClient> xterm;
        std::int32_t pid = 0;
        if (c.target == Target::xterm) {
            xterm = Testing::sharedDesktop()->startXterm();
            ASSERT_TRUE(xterm);
            ASSERT_TRUE(harness.user().activate(xterm->window()));
            pid = xterm->pid();
        } else if (c.target == Target::gtk) {
            pid = harness.focusField(u"Hello"_s, {5, 0});
        } else {
            pid = harness.focusUndoableField(u"Hello"_s, {5, 0});
        }
        ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, plain}, {u"text/html"_s, html}}));
        if (c.stallSeconds > 0) {
            ASSERT_TRUE(harness.qt().stallNextKey(c.stallSeconds));
        }

        auto inserting = Testing::start(
            TextInserter::insert(harness.desktop(), harness.clock(), u" world"_s, std::nullopt, pid, false));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
        if (xterm)
            EXPECT_EQ(xterm->waitForBytes(6), QByteArray(" world"));
        else
            EXPECT_EQ(harness.fieldText(), u"Hello world"_s);

        runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
        EXPECT_EQ(xclipRead(u"text/plain"_s), plain);
        EXPECT_EQ(xclipRead(u"text/html"_s), html);
    }
}

// What was learnt while the key was held counts for as long as the field stays as it was: a caret
// moved since is where the text is joined, in both toolkits' offsets, and the user's clipboard
// comes back either way.
TEST_F(X11EndToEndTest, APreparedInsertionJoinsWhereTheCaretIsNow) {
    const QByteArray plain = "the user's copy";
    struct Case {
        const char *name;
        bool qt;
        QString text;
        qsizetype preparedAt; // UTF-16 units
        qsizetype caretAt;
        QString expected;
    };
    const Case cases[] = {
        {"GTK entry, caret where it was", false, u"x y"_s, 3, 3, u"x y z"_s},
        {"GTK entry, caret moved on since", false, u"x y"_s, 2, 3, u"x y z"_s},
        {"GTK entry, caret moved back since", false, u"x y"_s, 3, 2, u"x zy"_s},
        {"GTK entry, beyond the BMP", false, u"\U0001F600 y"_s, 4, 3, u"\U0001F600 zy"_s},
        {"Qt line edit, caret moved on since", true, u"\U0001F600 y"_s, 3, 4, u"\U0001F600 y z"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t pid = c.qt ? harness.focusUndoableField(c.text, {c.preparedAt, 0})
                                      : harness.focusField(c.text, {c.preparedAt, 0});
        ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, plain}}));
        auto preparing = Testing::start(TextInserter::prepare(harness.desktop(), harness.clock()));
        ASSERT_TRUE(harness.runUntil([&] { return preparing.done(); }, Clock::seconds(3.0)));
        if (c.caretAt != c.preparedAt) {
            Testing::FieldsClient &field = c.qt ? harness.qt() : harness.gtk();
            const auto characters = [&](qsizetype utf16) { return int(c.text.left(utf16).toUcs4().size()); };
            ASSERT_TRUE(field.select(u"entry"_s, characters(c.caretAt), characters(c.caretAt)));
        }
        auto inserting = Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"z"_s, std::nullopt,
                                                             pid, false, preparing.result()));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
        EXPECT_EQ(harness.fieldText(), c.expected);
        runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
        EXPECT_EQ(xclipRead(u"text/plain"_s), plain);
    }
}

TEST_F(X11EndToEndTest, TheUsersCopyDuringThePasteIsKept) {
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, "the user's copy"}}));
    QElapsedTimer sincePaste;
    sincePaste.start();
    auto inserting =
        Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"world"_s, std::nullopt, pid, false));
    ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
    runFor(int(std::max<qint64>(0, 300 - sincePaste.elapsed())));
    ASSERT_TRUE(harness.gtk().copy({{u"UTF8_STRING"_s, "mine"}, {u"text/plain"_s, "mine"}}));

    runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
    EXPECT_EQ(harness.fieldText(), u"Hello world"_s);
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArray("mine"));
}

TEST_F(X11EndToEndTest, APasswordEntryGetsNothingAndTheTextStaysOnTheClipboard) {
    Testing::FieldsClient &gtk = harness.gtk();
    ASSERT_TRUE(gtk.set(u"password"_s, u""_s));
    ASSERT_TRUE(harness.user().activate(gtk.window()));
    ASSERT_TRUE(gtk.focus(u"password"_s));
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const auto front = harness.desktop().workspace().frontmostApplication();
            return front && front->pid == gtk.pid();
        },
        Clock::seconds(5.0)));
    ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, "the user's copy"}}));

    auto inserting = Testing::start(
        TextInserter::insert(harness.desktop(), harness.clock(), u"secret words"_s, std::nullopt, gtk.pid(), false));
    ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::copied(TextInserter::passwordFieldReason));
    runFor(300);
    const std::optional<QJsonObject> dump = gtk.dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"password"_s).toObject().value(u"value"_s).toString(), u""_s);
    EXPECT_EQ(xclipRead(u"text/plain"_s), QByteArray("secret words"));
}

// An owner that doesn't hand over its contents (silent, gone at the first data request, or gone
// right after listing its formats): the paste goes ahead all the same, and afterwards the dictated
// text stays on the clipboard (there is nothing to give back), never nothing.
TEST_F(X11EndToEndTest, AnOwnerThatNeverAnswersCostsItsDeadlineAndLeavesTheTextOnTheClipboard) {
    for (const char *mode : {"silent", "dies", "exits-listing"}) {
        SCOPED_TRACE(mode);
        const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
        const std::int64_t before = harness.desktop().pasteboard().changeCount();
        std::unique_ptr<Testing::DesktopClient> owner =
            Testing::sharedDesktop()->startHostileOwner({QString::fromLatin1(mode)});
        ASSERT_TRUE(owner) << Testing::sharedDesktop()->lastError().toStdString();
        ASSERT_TRUE(harness.runUntil([&] { return harness.desktop().pasteboard().changeCount() > before; },
                                     Clock::seconds(5.0)));
        // the field, noted as a dictation notes it when it begins
        const std::optional<FocusedText> target =
            Testing::runTask(FocusedText::current(harness.desktop(), harness.clock()));

        auto inserting =
            Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"world"_s, target, pid, false));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
        EXPECT_EQ(harness.fieldText(), u"Hello world"_s);
        runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray(" world"));
        const std::optional<QByteArray> hint = xclipRead(u"x-kde-passwordManagerHint"_s);
        EXPECT_TRUE(!hint || hint->isEmpty()) << "no longer transient";
    }
}

// The focus moves while the clipboard's owner is slow to hand over its contents (held here
// until the focus has moved): the target is looked at again right before the paste chord, and
// the text never reaches where the focus went.
TEST_F(X11EndToEndTest, AFocusMoveDuringTheSnapshotKeepsTheTextOnTheClipboard) {
    // long enough that only the owner's "go" ends the snapshot
    harness.x11().x11Pasteboard().setReadLimits({Clock::seconds(20), Clock::seconds(30), qsizetype(16) << 20});
    std::unique_ptr<Testing::FieldsClient> other = Testing::sharedDesktop()->startGtkFields();
    ASSERT_TRUE(other) << Testing::sharedDesktop()->lastError().toStdString();
    enum class Move { otherApplication, passwordField };
    struct Case {
        const char *name;
        Move move;
        TextInserter::Outcome outcome;
    };
    const Case cases[] = {
        {"to another application's window", Move::otherApplication,
         TextInserter::Outcome::copied(TextInserter::switchedAppsReason)},
        {"to a password field", Move::passwordField, TextInserter::Outcome::copied(TextInserter::passwordFieldReason)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Testing::FieldsClient &gtk = harness.gtk();
        ASSERT_TRUE(gtk.set(u"password"_s, u""_s));
        ASSERT_TRUE(other->set(u"entry"_s, u""_s));
        const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
        const std::int64_t before = harness.desktop().pasteboard().changeCount();
        std::unique_ptr<Testing::DesktopClient> owner = Testing::sharedDesktop()->startHostileOwner({u"hold"_s});
        ASSERT_TRUE(owner) << Testing::sharedDesktop()->lastError().toStdString();
        ASSERT_TRUE(harness.runUntil([&] { return harness.desktop().pasteboard().changeCount() > before; },
                                     Clock::seconds(5.0)));

        auto inserting = Testing::start(
            TextInserter::insert(harness.desktop(), harness.clock(), u"words"_s, std::nullopt, pid, false));
        ASSERT_TRUE(harness.runUntil(
            [&] {
                const std::optional<QString> line = owner->readLine(std::chrono::milliseconds(5));
                return line && *line == u"asked TARGETS"_s;
            },
            Clock::seconds(5.0)))
            << "the snapshot began";
        if (c.move == Move::otherApplication) {
            ASSERT_TRUE(harness.user().activate(other->window()));
            ASSERT_TRUE(other->focus(u"entry"_s));
            ASSERT_TRUE(harness.runUntil(
                [&] {
                    const auto front = harness.desktop().workspace().frontmostApplication();
                    return front && front->pid == other->pid();
                },
                Clock::seconds(5.0)));
        } else {
            ASSERT_TRUE(gtk.focus(u"password"_s));
        }
        runFor(200); // the accessibility bus tells of the new focus
        EXPECT_FALSE(inserting.done()) << "still waiting for the owner";
        ASSERT_TRUE(owner->writeLine(u"go"_s));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(5.0)));
        EXPECT_EQ(inserting.result(), c.outcome);

        runFor(300);
        EXPECT_EQ(harness.fieldText(), u"Hello"_s);
        const std::optional<QJsonObject> gtkDump = gtk.dump(), otherDump = other->dump();
        ASSERT_TRUE(gtkDump && otherDump);
        EXPECT_EQ(gtkDump->value(u"password"_s).toObject().value(u"value"_s).toString(), u""_s);
        EXPECT_EQ(otherDump->value(u"entry"_s).toObject().value(u"value"_s).toString(), u""_s);
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("words"));
    }
}

// A clipboard manager fetches every new owner's contents at once, which is no paste: an
// application off the accessibility bus that reads the clipboard a second after the chord still
// gets the dictation, not what the user had copied, and the user's copy comes back after it.
TEST_F(X11EndToEndTest, AClipboardManagersFetchIsNoPaste) {
    std::unique_ptr<Testing::DesktopClient> manager = Testing::sharedDesktop()->startClipboardManager();
    ASSERT_TRUE(manager) << Testing::sharedDesktop()->lastError().toStdString();
    std::unique_ptr<Testing::FieldsClient> late = Testing::sharedDesktop()->startGtkFields({u"NO_AT_BRIDGE=1"_s});
    ASSERT_TRUE(late) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(late->set(u"entry"_s, u"Hello"_s));
    ASSERT_TRUE(harness.user().activate(late->window()));
    ASSERT_TRUE(late->focus(u"entry"_s));
    ASSERT_TRUE(late->select(u"entry"_s, 5, 5));
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const auto front = harness.desktop().workspace().frontmostApplication();
            return front && front->pid == late->pid();
        },
        Clock::seconds(5.0)));
    ASSERT_TRUE(harness.copyInGtk({{u"UTF8_STRING"_s, "USERCLIP"}, {u"text/plain"_s, "USERCLIP"}}));
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const std::optional<QString> line = manager->readLine(std::chrono::milliseconds(5));
            return line && *line == u"fetched USERCLIP"_s;
        },
        Clock::seconds(5.0)))
        << "the manager fetches each new owner's text";

    ASSERT_TRUE(late->freeze(1.0));
    auto inserting = Testing::start(
        TextInserter::insert(harness.desktop(), harness.clock(), u" world"_s, std::nullopt, late->pid(), false));
    ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(5.0)));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
    QStringList fetched;
    EXPECT_TRUE(harness.runUntil(
        [&] {
            const std::optional<QString> line = manager->readLine(std::chrono::milliseconds(5));
            if (line)
                fetched.append(*line);
            return line && *line == u"fetched %20world"_s;
        },
        Clock::seconds(2.0)))
        << "the manager fetched our text too: " << fetched.join(u" | "_s).toStdString();
    QString value;
    EXPECT_TRUE(harness.runUntil(
        [&] {
            const std::optional<QJsonObject> dump = late->dump();
            value = dump ? dump->value(u"entry"_s).toObject().value(u"value"_s).toString() : QString();
            return value != u"Hello"_s;
        },
        Clock::seconds(3.0)));
    EXPECT_EQ(value, u"Hello world"_s);
    runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("USERCLIP"));
}

// The keyboard focus moves to another program's prompt after the checks and just before the
// chord, where nothing they look at shows it (a window the window manager doesn't manage, off the
// accessibility bus): nothing is typed anywhere, and the text stays on the clipboard.
TEST_F(X11EndToEndTest, AFocusMoveJustBeforeTheChordTypesNothing) {
    // long enough that only the owner's "go" ends the snapshot
    harness.x11().x11Pasteboard().setReadLimits({Clock::seconds(20), Clock::seconds(30), qsizetype(16) << 20});
    std::unique_ptr<Testing::FieldsClient> prompt =
        Testing::sharedDesktop()->startGtkFields({u"NO_AT_BRIDGE=1"_s}, {u"--popup"_s});
    ASSERT_TRUE(prompt) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(prompt->set(u"entry"_s, u""_s));
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    const std::int64_t before = harness.desktop().pasteboard().changeCount();
    std::unique_ptr<Testing::DesktopClient> owner = Testing::sharedDesktop()->startHostileOwner({u"hold"_s});
    ASSERT_TRUE(owner) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(
        harness.runUntil([&] { return harness.desktop().pasteboard().changeCount() > before; }, Clock::seconds(5.0)));

    auto inserting =
        Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"words"_s, std::nullopt, pid, false));
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const std::optional<QString> line = owner->readLine(std::chrono::milliseconds(5));
            return line && *line == u"asked TARGETS"_s;
        },
        Clock::seconds(5.0)))
        << "the snapshot began";
    ASSERT_TRUE(prompt->focus(u"entry"_s));
    ASSERT_TRUE(harness.user().setInputFocus(prompt->window()));
    ASSERT_TRUE(owner->writeLine(u"go"_s));
    ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(5.0)));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::copied(TextInserter::switchedAppsReason));

    runFor(300);
    EXPECT_EQ(harness.fieldText(), u"Hello"_s);
    const std::optional<QJsonObject> dump = prompt->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"entry"_s).toObject().value(u"value"_s).toString(), u""_s);
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("words"));
}

// The field turns into a password field after the preparation read it (while the key was held),
// with no focus change: its role is read again once the key is up, and it gets nothing.
TEST_F(X11EndToEndTest, AFieldThatTurnsIntoAPasswordFieldWhileTheKeyIsHeldGetsNothing) {
    std::unique_ptr<Testing::FieldsClient> gtk = Testing::sharedDesktop()->startGtkFields();
    ASSERT_TRUE(gtk) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(gtk->set(u"entry"_s, u"Hello"_s));
    ASSERT_TRUE(harness.user().activate(gtk->window()));
    ASSERT_TRUE(gtk->focus(u"entry"_s));
    ASSERT_TRUE(gtk->select(u"entry"_s, 5, 5));
    // the window manager tells of the window, the accessibility bus of the focused entry
    std::optional<Testing::Started<std::optional<FocusedText>>> lookup;
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const auto front = harness.desktop().workspace().frontmostApplication();
            if (!front || front->pid != gtk->pid())
                return false;
            if (!lookup)
                lookup.emplace(Testing::start(FocusedText::current(harness.desktop(), harness.clock())));
            if (!lookup->done())
                return false;
            const bool found = lookup->result() && lookup->result()->pid == gtk->pid();
            lookup.reset();
            return found;
        },
        Clock::seconds(10.0)));
    ASSERT_TRUE(harness.copyInGtk({{u"UTF8_STRING"_s, "the user's copy"}, {u"text/plain"_s, "the user's copy"}}));

    auto preparing = Testing::start(TextInserter::prepare(harness.desktop(), harness.clock()));
    ASSERT_TRUE(harness.runUntil([&] { return preparing.done(); }, Clock::seconds(3.0)));
    const std::optional<std::uint64_t> focusChanges = harness.desktop().accessibility().focusChanges();
    ASSERT_EQ(gtk->request(u"conceal entry"_s), u"ok"_s);
    runFor(200); // the accessibility bus carries the change of role
    auto inserting = Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"secret words"_s,
                                                         std::nullopt, gtk->pid(), false, preparing.result()));
    ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
    EXPECT_EQ(harness.desktop().accessibility().focusChanges(), focusChanges) << "no focus change told of it";
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::copied(TextInserter::passwordFieldReason));
    runFor(300);
    const std::optional<QJsonObject> dump = gtk->dump();
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->value(u"entry"_s).toObject().value(u"value"_s).toString(), u"Hello"_s);
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("secret words"));
}

// Quitting: what is on the clipboard goes to the session's clipboard manager, which keeps it after
// we are gone (our contents end with our connection): the user's own contents given back during a
// paste's borrow, or a text left there for the user.
TEST_F(X11EndToEndTest, AtQuitTheClipboardGoesToTheClipboardManager) {
    std::unique_ptr<Testing::DesktopClient> manager =
        Testing::sharedDesktop()->startHostileOwner({u"--selection"_s, u"CLIPBOARD_MANAGER"_s, u"manager"_s});
    ASSERT_TRUE(manager) << Testing::sharedDesktop()->lastError().toStdString();
    enum class When { duringABorrow, textLeftThere };
    struct Case {
        const char *name;
        When when;
        QByteArray kept;
    };
    const Case cases[] = {
        {"quit while a paste borrows the clipboard", When::duringABorrow, "the user's copy"},
        {"quit with a text left on the clipboard", When::textLeftThere, "left for the user"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        std::unique_ptr<X11Desktop> quitting = X11Desktop::create(Clock::system(), &error);
        ASSERT_TRUE(quitting) << error.toStdString();
        const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
        ASSERT_TRUE(harness.copyInGtk({{u"UTF8_STRING"_s, "the user's copy"}, {u"text/plain"_s, "the user's copy"}}));
        std::optional<Testing::Started<TextInserter::Outcome>> inserting;
        if (c.when == When::duringABorrow) {
            ASSERT_TRUE(harness.runUntil(
                [&] {
                    const auto front = quitting->workspace().frontmostApplication();
                    return front && front->pid == pid;
                },
                Clock::seconds(5.0)));
            inserting.emplace(
                Testing::start(TextInserter::insert(*quitting, Clock::system(), u"words"_s, std::nullopt, pid, false)));
            ASSERT_TRUE(
                harness.runUntil([&] { return !quitting->pasteboard().items().isEmpty(); }, Clock::seconds(5.0)))
                << "the clipboard is lent";
        } else {
            TextInserter::copy(quitting->pasteboard(), QString::fromUtf8(c.kept));
        }

        // as the application quits
        ClipboardSwap::restoreAll(quitting->serviceState());
        auto handing = Testing::start(quitting->pasteboard().handOverAtQuit(Clock::seconds(2.0)));
        ASSERT_TRUE(harness.runUntil([&] { return handing.done(); }, Clock::seconds(3.0)));
        EXPECT_TRUE(handing.result());
        QStringList said;
        EXPECT_TRUE(harness.runUntil(
            [&] {
                const std::optional<QString> line = manager->readLine(std::chrono::milliseconds(5));
                if (line)
                    said.append(*line);
                return line && line->startsWith(u"saved "_s);
            },
            Clock::seconds(3.0)))
            << "the manager said: " << said.join(u" | "_s).toStdString();
        if (inserting) {
            ASSERT_TRUE(harness.runUntil([&] { return inserting->done(); }, Clock::seconds(5.0)));
        }
        inserting.reset();
        quitting.reset();
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), c.kept);
    }
}

TEST_F(X11EndToEndTest, KeysStillHeldAreWaitedForThenRefused) {
    struct Case {
        const char *name;
        std::optional<int> releaseAfterMs; // nothing: held on until the insertion answered
        TextInserter::Outcome outcome;
        QString field;
    };
    const Case cases[] = {
        {"Alt let go 0.4 s later", 400, TextInserter::Outcome::inserted(), u"Hello world"_s},
        {"Alt held on", std::nullopt, TextInserter::Outcome::copied(TextInserter::keysHeldReason), u"Hello"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
        ASSERT_TRUE(harness.user().press(altL));
        auto inserting = Testing::start(
            TextInserter::insert(harness.desktop(), harness.clock(), u"world"_s, std::nullopt, pid, false));
        if (c.releaseAfterMs) {
            runFor(*c.releaseAfterMs);
            EXPECT_FALSE(inserting.done()) << "waits for the key";
            ASSERT_TRUE(harness.user().release(altL));
        }
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
        ASSERT_TRUE(harness.user().release(altL));
        EXPECT_EQ(inserting.result(), c.outcome);
        runFor(200);
        EXPECT_EQ(harness.fieldText(), c.field);
        // the harness's desktop lets a restore still pending run before the next case
        runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000));
    }
}

// Counts the chords this process posts, as the session's input shows them.
class PostedChords {
public:
    explicit PostedChords(InputEvents &input)
        : m_tap(input.createListenTap(eventMaskOf(InputEventType::keyDown), [this](const InputEvent &event) {
              if (event.userData == SyntheticInput::tag)
                  ++m_keyDowns;
          })) {
        if (m_tap)
            m_tap->setEnabled(true);
    }
    bool isListening() const { return m_tap != nullptr; }
    int keyDowns() const { return m_keyDowns; }

private:
    int m_keyDowns = 0;
    std::unique_ptr<EventTap> m_tap;
};

TEST_F(X11EndToEndTest, ReadsTheSelectionTheWayEachApplicationAllows) {
    const QByteArray plain = "the user's copy";
    const QByteArray html = "<i>the user's</i> copy";
    enum class Target { gtk, gtkNothingSelected, gtkOffTheBus, xterm };
    struct Case {
        const char *name;
        Target target;
        std::optional<QString> method; // nothing: no selection is read
        bool chordPosted;
    };
    const Case cases[] = {
        {"GTK entry on the accessibility bus", Target::gtk, SelectionReader::accessibilityMethod, false},
        // the entry says nothing is selected, and is believed: no copy (KDE's editor would copy
        // its whole line)
        {"GTK entry on the bus, nothing selected", Target::gtkNothingSelected, std::nullopt, false},
        {"GTK entry off the bus", Target::gtkOffTheBus, SelectionReader::copyMethod, true},
        // no copy chord goes into xterm, and the highlight left in the GTK entry is none of its
        {"xterm", Target::xterm, std::nullopt, false},
    };
    std::unique_ptr<Testing::FieldsClient> offTheBus = Testing::sharedDesktop()->startGtkFields({u"NO_AT_BRIDGE=1"_s});
    ASSERT_TRUE(offTheBus) << Testing::sharedDesktop()->lastError().toStdString();
    std::unique_ptr<Testing::XtermClient> xterm = Testing::sharedDesktop()->startXterm();
    ASSERT_TRUE(xterm);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.target == Target::gtk) {
            harness.focusField(u"pick me"_s, {0, 4});
        } else if (c.target == Target::gtkNothingSelected) {
            harness.focusField(u"pick me"_s, {7, 0});
        } else if (c.target == Target::gtkOffTheBus) {
            ASSERT_TRUE(offTheBus->set(u"entry"_s, u"pick me"_s));
            ASSERT_TRUE(harness.user().activate(offTheBus->window()));
            ASSERT_TRUE(offTheBus->focus(u"entry"_s));
            ASSERT_TRUE(offTheBus->select(u"entry"_s, 0, 4));
        } else {
            ASSERT_TRUE(harness.user().activate(xterm->window()));
        }
        ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, plain}, {u"text/html"_s, html}}));
        PostedChords posted(harness.desktop().inputEvents());
        ASSERT_TRUE(posted.isListening());
        const std::int64_t changeCount = harness.desktop().pasteboard().changeCount();

        auto reading = Testing::start(SelectionReader::read(harness.desktop(), harness.clock()));
        ASSERT_TRUE(harness.runUntil([&] { return reading.done(); }, Clock::seconds(5.0)));
        runFor(200);
        const std::optional<SelectionReader::Selection> &selection = reading.result();
        EXPECT_EQ(selection ? std::optional(selection->method) : std::nullopt, c.method);
        if (selection) {
            EXPECT_EQ(selection->text, u"pick"_s);
        }
        EXPECT_EQ(posted.keyDowns() > 0, c.chordPosted);
        if (!c.chordPosted) {
            EXPECT_EQ(harness.desktop().pasteboard().changeCount(), changeCount) << "the clipboard was not touched";
        }
        EXPECT_EQ(xclipRead(u"text/plain"_s), plain);
        EXPECT_EQ(xclipRead(u"text/html"_s), html);
    }
}

// An application busy for 1.7 s when the copy chord arrives copies long after the read gave up:
// the user's clipboard still comes back once that copy lands.
TEST_F(X11EndToEndTest, ACopyLandingLongAfterTheReadGaveUpIsUndone) {
    const QByteArray plain = "the user's copy";
    std::unique_ptr<Testing::FieldsClient> offTheBus = Testing::sharedDesktop()->startGtkFields({u"NO_AT_BRIDGE=1"_s});
    ASSERT_TRUE(offTheBus) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(offTheBus->set(u"entry"_s, u"pick me"_s));
    ASSERT_TRUE(harness.user().activate(offTheBus->window()));
    ASSERT_TRUE(offTheBus->focus(u"entry"_s));
    ASSERT_TRUE(offTheBus->select(u"entry"_s, 0, 4));
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const auto front = harness.desktop().workspace().frontmostApplication();
            return front && front->pid == offTheBus->pid();
        },
        Clock::seconds(5.0)));
    ASSERT_TRUE(harness.copyInGtk({{u"UTF8_STRING"_s, plain}, {u"text/plain"_s, plain}}));
    const std::int64_t changeCount = harness.desktop().pasteboard().changeCount();

    ASSERT_TRUE(offTheBus->freeze(1.7));
    auto reading = Testing::start(SelectionReader::read(harness.desktop(), harness.clock()));
    ASSERT_TRUE(harness.runUntil([&] { return reading.done(); }, Clock::seconds(5.0)));
    EXPECT_EQ(reading.result(), std::nullopt) << "no copy within the wait";
    ASSERT_TRUE(harness.runUntil([&] { return harness.desktop().pasteboard().changeCount() > changeCount; },
                                 Clock::seconds(5.0)))
        << "the copy landed";
    runFor(500);
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), plain);
    runFor(3000); // as long as anything may still be given back
    EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), plain);
}

struct Rewrite {
    std::optional<SelectionReader::Selection> selection;
    std::optional<TextInserter::Outcome> outcome;
    std::optional<QString> shown; // the field right after the insertion
    bool undoPosted = false;
};

// What a transform does, without its controller: the selection, the rewrite put in its place,
// then the undo the user may ask for.
QCoro::Task<Rewrite> rewriteSelection(X11DesktopHarness &harness, QString replacement) {
    Rewrite rewrite;
    rewrite.selection = co_await SelectionReader::read(harness.desktop(), harness.clock());
    if (!rewrite.selection)
        co_return rewrite;
    rewrite.outcome = co_await TextInserter::insert(harness.desktop(), harness.clock(), replacement,
                                                    rewrite.selection->field, rewrite.selection->appPID, true);
    rewrite.shown = harness.fieldText();
    rewrite.undoPosted = SyntheticInput::command(harness.desktop().inputEvents(), EditAction::undo);
    co_return rewrite;
}

TEST_F(X11EndToEndTest, AShortcutRewritesTheSelectionAndUndoesIt) {
    harness.focusUndoableField(u"abc"_s, {0, 3});
    HotKey::Context context(harness.desktop().hotKeys());
    std::optional<Testing::Started<Rewrite>> running;
    const std::unique_ptr<HotKey> key =
        HotKey::create(context, KeyCodes::byKeysym(digit1).value().keyCode, HotKeyModifier::option, [&] {
            if (!running)
                running.emplace(Testing::start(rewriteSelection(harness, u"XYZ"_s)));
        });
    ASSERT_TRUE(key && key->registerKey());

    ASSERT_TRUE(harness.user().chord({altL}, digit1));
    ASSERT_TRUE(harness.runUntil([&] { return running && running->done(); }, Clock::seconds(5.0)));
    const Rewrite &rewrite = running->result();
    ASSERT_TRUE(rewrite.selection);
    EXPECT_EQ(rewrite.selection->text, u"abc"_s);
    EXPECT_EQ(rewrite.selection->method, SelectionReader::accessibilityMethod);
    EXPECT_EQ(rewrite.outcome, TextInserter::Outcome::inserted());
    EXPECT_EQ(rewrite.shown, u"XYZ"_s);
    EXPECT_TRUE(rewrite.undoPosted);
    EXPECT_TRUE(harness.runUntil([&] { return harness.fieldText() == u"abc"_s; }, Clock::seconds(2.0)))
        << harness.fieldText().value_or(u"(no field)"_s).toStdString();

    std::unique_ptr<Testing::XtermClient> xterm = Testing::sharedDesktop()->startXterm();
    ASSERT_TRUE(xterm);
    ASSERT_TRUE(harness.user().activate(xterm->window()));
    EXPECT_FALSE(SyntheticInput::command(harness.desktop().inputEvents(), EditAction::undo))
        << "no undo chord goes into a terminal";
}

// Terminals as they come (no resources, no bindings), each running a recorder in raw mode: a
// dictation arrives byte for byte with its line breaks as spaces and no other key, through the
// primary selection in xterm and the clipboard with Ctrl+Shift+V in st; the user's clipboard and
// primary selection are the same afterwards.
TEST_F(X11EndToEndTest, TerminalsTakeADictationWithNoSetupAndBothSelectionsComeBack) {
    using Terminal = Testing::PrivateDesktop::Terminal;
    const QByteArray plain = "the user's copy";
    const QByteArray html = "<b>the user's</b> copy";
    const QByteArray highlight = "the user's highlight";
    const QString text = u"git status\nrm -rf build\r\necho caf\u00e9"_s;
    const QByteArray expected = "git status rm -rf build echo caf\xc3\xa9";
    // The recorder in them echoes nothing, as an editor in normal mode or a password prompt: Xfce
    // Terminal's screen, on the accessibility bus, shows no change.
    for (const Terminal which : {Terminal::xterm, Terminal::st, Terminal::xfce}) {
        SCOPED_TRACE(which == Terminal::xterm ? "xterm" : which == Terminal::st ? "st" : "Xfce Terminal");
        std::unique_ptr<Testing::XtermClient> terminal = Testing::sharedDesktop()->startTerminal(which);
        ASSERT_TRUE(terminal) << Testing::sharedDesktop()->lastError().toStdString();
        ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, plain}, {u"text/html"_s, html}}));
        ASSERT_TRUE(harness.copyPrimaryInGtk({{u"UTF8_STRING"_s, highlight}, {u"text/plain"_s, highlight}}));
        ASSERT_TRUE(harness.user().activate(terminal->window()));

        auto inserting = Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), text, std::nullopt,
                                                             std::int32_t(terminal->pid()), false));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(4.0)));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
        EXPECT_TRUE(
            harness.runUntil([&] { return terminal->received().size() >= expected.size(); }, Clock::seconds(3.0)));
        runFor(int(Clock::toSeconds(TextInserter::restoreDelay) * 1000) + 300);
        EXPECT_EQ(terminal->received(), expected) << "the text, and no other key";
        EXPECT_EQ(xclipRead(u"text/plain"_s), plain);
        EXPECT_EQ(xclipRead(u"text/html"_s), html);
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s, u"primary"_s), highlight);
        EXPECT_TRUE(terminal->isRunning());
    }
}

// A highlight in xterm is the primary selection: a transform reads it there, with no chord
// posted, only while xterm holds it, and leaves its result on the clipboard with the reason.
TEST_F(X11EndToEndTest, ATransformInXtermReadsItsHighlightAndLeavesTheResultWhereXtermPastes) {
    std::unique_ptr<Testing::XtermClient> xterm =
        Testing::sharedDesktop()->startTerminal(Testing::PrivateDesktop::Terminal::xterm, u"teh text"_s);
    ASSERT_TRUE(xterm) << Testing::sharedDesktop()->lastError().toStdString();
    ASSERT_TRUE(harness.copyInGtk({{u"text/plain"_s, "the user's copy"}}));
    ASSERT_TRUE(harness.user().activate(xterm->window()));
    Pasteboard &primary = *harness.desktop().primarySelection();

    for (const bool inXterm : {true, false}) {
        SCOPED_TRACE(inXterm ? "highlight in xterm" : "highlight left in the GTK helper");
        if (inXterm) {
            // The first line dragged over with the button held, from its first column to past its
            // end: a drag, unlike a triple click, doesn't depend on xterm's multi-click time.
            RawClient raw(Testing::sharedDesktop()->display());
            auto *geometry =
                xcb_get_geometry_reply(raw.connection, xcb_get_geometry(raw.connection, xterm->window()), nullptr);
            auto *at = xcb_translate_coordinates_reply(
                raw.connection, xcb_translate_coordinates(raw.connection, xterm->window(), raw.root, 0, 8), nullptr);
            ASSERT_TRUE(geometry && at);
            const int left = at->dst_x + 3, right = at->dst_x + geometry->width - 3, y = at->dst_y;
            free(geometry);
            free(at);
            ASSERT_TRUE(harness.runUntil([&] { return harness.user().clickReaches(xterm->window(), left, y); },
                                         Clock::seconds(3.0)));
            ASSERT_TRUE(harness.user().movePointer(left, y));
            ASSERT_TRUE(harness.user().pressButton(1));
            ASSERT_TRUE(harness.user().movePointer((left + right) / 2, y));
            ASSERT_TRUE(harness.user().movePointer(right, y));
            ASSERT_TRUE(harness.user().releaseButton(1));
            // xterm claims the primary selection at the release
            std::optional<QByteArray> highlighted;
            std::optional<Testing::Started<bool>> held;
            ASSERT_TRUE(harness.runUntil(
                [&] {
                    if (held && !held->done())
                        return false;
                    if (held && held->result() && highlighted == QByteArray("teh text\n"))
                        return true;
                    highlighted = xclipRead(u"UTF8_STRING"_s, u"primary"_s);
                    held.emplace(Testing::start(primary.isHeldByFocusedWindow()));
                    return false;
                },
                Clock::seconds(3.0)))
                << highlighted.value_or("(none)").toStdString();
        } else {
            ASSERT_TRUE(harness.copyPrimaryInGtk({{u"UTF8_STRING"_s, "stale"}}));
            ASSERT_EQ(harness.user().activeWindow(), xterm->window());
        }
        PostedChords posted(harness.desktop().inputEvents());
        ASSERT_TRUE(posted.isListening());

        auto reading = Testing::start(SelectionReader::read(harness.desktop(), harness.clock()));
        ASSERT_TRUE(harness.runUntil([&] { return reading.done(); }, Clock::seconds(3.0)));
        const std::optional<SelectionReader::Selection> selection = reading.result();
        if (!inXterm) {
            EXPECT_FALSE(selection.has_value()) << "a highlight elsewhere is no selection here";
            continue;
        }
        ASSERT_TRUE(selection);
        EXPECT_EQ(selection->text, u"teh text\n"_s) << "xterm's line, with its line break, as highlighted";
        EXPECT_EQ(selection->method, SelectionReader::primaryMethod);
        auto inserting = Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"The text."_s,
                                                             selection->field, selection->appPID, true));
        ASSERT_TRUE(harness.runUntil([&] { return inserting.done(); }, Clock::seconds(3.0)));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::copied(TextInserter::primaryTerminalReplaceReason));
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s), QByteArray("The text."));
        EXPECT_EQ(xclipRead(u"UTF8_STRING"_s, u"primary"_s), QByteArray("The text."))
            << "where a middle click or Shift+Insert in xterm pastes from";
        EXPECT_EQ(posted.keyDowns(), 0);
        EXPECT_EQ(xterm->received(), QByteArray()) << "nothing went into the terminal";
    }
}

TEST_F(X11EndToEndTest, AKeyboardGrabIsSecureInputAndHidesShortcutsButNotFn) {
    harness.focusField(u"Hello"_s, {5, 0});
    HotKey::Context context(harness.desktop().hotKeys());
    int fired = 0;
    const std::unique_ptr<HotKey> key =
        HotKey::create(context, KeyCodes::byKeysym(digit1).value().keyCode, HotKeyModifier::option, [&] { ++fired; });
    ASSERT_TRUE(key && key->registerKey());
    FnKeyMonitor monitor(harness.desktop().inputEvents(), harness.clock());
    int holds = 0;
    monitor.onHoldStart = [&] { ++holds; };
    ASSERT_TRUE(monitor.start());
    const auto holdFn = [&] {
        harness.holdKey(KeyCodes::fn);
        runFor(400);
        harness.releaseKey(KeyCodes::fn);
        runFor(100);
    };

    for (const bool grabbed : {true, false}) {
        SCOPED_TRACE(grabbed ? "grabbed" : "after the ungrab");
        ASSERT_TRUE(grabbed ? harness.gtk().grab() : harness.gtk().ungrab());
        runFor(50);
        EXPECT_EQ(SecureInput::isOn(harness.desktop()), grabbed);
        fired = 0;
        ASSERT_TRUE(harness.user().chord({altL}, digit1));
        runFor(grabbed ? 500 : 0);
        if (!grabbed)
            harness.runUntil([&] { return fired > 0; }, Clock::seconds(5.0));
        EXPECT_EQ(fired, grabbed ? 0 : 1);
        holds = 0;
        holdFn();
        EXPECT_EQ(holds, 1) << "fn reaches the monitor";
    }
}

} // namespace
