// The services on the X11 desktop against the private session's real clients, on the real clock:
// the timing cases keep margins a busy machine keeps.
#include "X11DesktopHarness.h"

#include "Platform/FnKeyMonitor.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextInserter.h"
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
        ASSERT_TRUE(harness.gtk().copy({{u"text/plain"_s, plain}, {u"text/html"_s, html}}));
        if (c.stallSeconds > 0) {
            ASSERT_TRUE(harness.qt().stallNextKey(c.stallSeconds));
        }
        runFor(50);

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

TEST_F(X11EndToEndTest, TheUsersCopyDuringThePasteIsKept) {
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    ASSERT_TRUE(harness.gtk().copy({{u"text/plain"_s, "the user's copy"}}));
    runFor(50);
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
    ASSERT_TRUE(gtk.copy({{u"text/plain"_s, "the user's copy"}}));
    runFor(50);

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

TEST_F(X11EndToEndTest, KeysStillHeldAreWaitedForThenRefused) {
    constexpr Testing::FakeUser::Keysym altL = 0xffe9;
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

} // namespace
