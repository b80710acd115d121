// Insertions on the private X desktop while the accessibility side misbehaves: the main loop keeps
// running, the insertion ends within its deadline, and its outcome says where the text is.
#include "X11DesktopHarness.h"

#include "Platform/AXText.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Accessibility.h"
#include "Testing/TaskRunner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QTimer>

#include <csignal>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The pid that owns `name` on the accessibility bus (asked on a connection of the test's own).
std::optional<pid_t> ownerOnAccessibilityBus(const QString &address, const QString &name) {
    const QString connectionName = u"stall-test-probe"_s;
    std::optional<pid_t> pid;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, connectionName);
        QDBusMessage ask = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                                          u"org.freedesktop.DBus"_s, u"GetConnectionUnixProcessID"_s);
        ask << name;
        // asked without blocking, the loop running, within a bound
        const QDBusPendingCall call = bus.asyncCall(ask, 2000);
        if (processEventsUntil([&] { return call.isFinished(); }, 3000)) {
            const QDBusMessage answer = call.reply();
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                pid = pid_t(answer.arguments().constFirst().toUInt());
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return pid;
}

// Resumes a stopped process however the case ends.
struct Continue {
    pid_t pid = 0;
    ~Continue() {
        if (pid > 0)
            ::kill(pid, SIGCONT);
    }
};

class X11AccessibilityStallTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = harness.unavailable())
            GTEST_SKIP() << reason->toStdString();
        ASSERT_TRUE(harness.failure().isEmpty()) << harness.failure().toStdString();
    }

    // Inserts "world" on `desktop`: the outcome once it ended, within `limit`.
    std::optional<TextInserter::Outcome> insert(Desktop &desktop, std::int32_t pid, Clock::Duration limit) {
        auto inserting =
            Testing::start(TextInserter::insert(desktop, harness.clock(), u"world"_s, std::nullopt, pid, false));
        if (!harness.runUntil([&] { return inserting.done(); }, limit))
            return std::nullopt;
        return inserting.result();
    }

    // The outcome says where the text went, and it is there.
    void expectNothingLost(const TextInserter::Outcome &outcome, Desktop &desktop) {
        if (outcome.isInserted()) {
            EXPECT_TRUE(harness.runUntil([&] { return harness.fieldText().value_or(QString()).endsWith(u"world"_s); },
                                         Clock::seconds(3.0)))
                << harness.fieldText().value_or(u"?"_s).toStdString();
        } else {
            EXPECT_EQ(desktop.pasteboard().text(), u"world"_s) << TextInserter::toString(outcome).toStdString();
        }
    }

    X11DesktopHarness harness;
};

// Longer than any wait of ours on the main loop, shorter than each hazard would have held it
// with blocking calls (the registry's deadline, the frozen application, reading the document).
constexpr qint64 longestAllowedGapMs = 600;

TEST_F(X11AccessibilityStallTest, ARegistryThatNeverAnswersCostsItsDeadlineOnly) {
    Testing::PrivateDesktop &session = *Testing::sharedDesktop();
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    const std::optional<pid_t> registry =
        ownerOnAccessibilityBus(session.accessibilityBusAddress(), u"org.a11y.atspi.Registry"_s);
    ASSERT_TRUE(registry);
    ASSERT_EQ(::kill(*registry, SIGSTOP), 0);
    const Continue resume{*registry};

    // A desktop made now knows nothing yet: no followed focus, no application's bus name, and
    // its registration for the focus events goes unanswered.
    QString error;
    std::unique_ptr<X11Desktop> fresh = X11Desktop::create(Clock::system(), &error);
    ASSERT_TRUE(fresh) << error.toStdString();
    ASSERT_TRUE(Testing::runTask(fresh->accessibility().checkTrusted(false)));

    LoopWatch watch;
    const std::optional<TextInserter::Outcome> outcome = insert(*fresh, pid, Clock::seconds(5.0));
    ASSERT_TRUE(outcome) << "the insertion did not end";
    EXPECT_LT(watch.longestGapMs(), longestAllowedGapMs);
    // The field can't be found: the paste goes in unjoined on the application's fetch, or the
    // outcome says the text is on the clipboard.
    expectNothingLost(*outcome, *fresh);
    harness.runUntil([] { return false; }, TextInserter::restoreDelay + Clock::milliseconds(200));
}

TEST_F(X11AccessibilityStallTest, ALongDocumentIsReadAroundTheCaretOnly) {
    Testing::FieldsClient &gtk = harness.gtk();
    QString document;
    // lines end in PARAGRAPH SEPARATOR: a text buffer's line break the helper's one-line commands can carry
    const QString line = QString(79, u'x') + QChar(0x2029);
    constexpr qsizetype size = 10 * 1024 * 1024;
    document.reserve(size + line.size());
    while (document.size() < size)
        document += line;
    document += u"Hello"_s;
    ASSERT_TRUE(gtk.set(u"text"_s, document));
    ASSERT_TRUE(harness.user().activate(gtk.window()));
    ASSERT_TRUE(gtk.focus(u"text"_s));
    const int end = int(document.size()); // no surrogates: code points and UTF-16 units agree
    ASSERT_TRUE(gtk.select(u"text"_s, end, end));
    const auto pid = std::int32_t(gtk.pid());
    ASSERT_TRUE(harness.runUntil(
        [&] {
            const std::optional<RunningApplication> front = harness.desktop().workspace().frontmostApplication();
            return front && front->pid == pid;
        },
        Clock::seconds(5.0)));

    // once the focus is followed to the text view, the insertion starts
    ASSERT_TRUE(harness.runUntil(
        [&] {
            auto lookup = Testing::start(FocusedText::current(harness.desktop(), harness.clock()));
            if (!harness.runUntil([&] { return lookup.done(); }, Clock::seconds(2.0)) || !lookup.result())
                return false;
            return Testing::runTask(lookup.result()->role()) == AXName::textArea;
        },
        Clock::seconds(60.0))); // GTK lays the document out first

    LoopWatch watch;
    const std::optional<TextInserter::Outcome> outcome = insert(harness.desktop(), pid, Clock::seconds(5.0));
    ASSERT_TRUE(outcome) << "the insertion did not end";
    EXPECT_LT(watch.longestGapMs(), longestAllowedGapMs);
    EXPECT_EQ(*outcome, TextInserter::Outcome::inserted());
    const std::optional<QJsonObject> dump = gtk.dump();
    ASSERT_TRUE(dump);
    const QString value = dump->value(u"text"_s).toObject().value(u"value"_s).toString();
    EXPECT_EQ(value.size(), document.size() + 6);
    EXPECT_TRUE(value.endsWith(u"Hello world"_s)) << value.right(20).toStdString();
    harness.runUntil([] { return false; }, TextInserter::restoreDelay + Clock::milliseconds(200));
}

TEST_F(X11AccessibilityStallTest, AStoppedFocusedApplicationCostsItsDeadlinesAndKeepsTheText) {
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    // the entry is followed before the application stops
    ASSERT_TRUE(harness.runUntil(
        [&] {
            auto lookup = Testing::start(FocusedText::current(harness.desktop(), harness.clock()));
            return harness.runUntil([&] { return lookup.done(); }, Clock::seconds(2.0)) && lookup.result();
        },
        Clock::seconds(5.0)));
    ASSERT_EQ(::kill(pid_t(pid), SIGSTOP), 0);
    Continue resume{pid_t(pid)};

    LoopWatch watch;
    const std::optional<TextInserter::Outcome> outcome = insert(harness.desktop(), pid, Clock::seconds(8.0));
    ASSERT_TRUE(outcome) << "the insertion did not end";
    EXPECT_LT(watch.longestGapMs(), longestAllowedGapMs);
    // A stopped application takes no paste: never reported as inserted, and the text is left on
    // the clipboard.
    EXPECT_FALSE(outcome->isInserted());
    EXPECT_EQ(harness.desktop().pasteboard().text(), u"world"_s) << TextInserter::toString(*outcome).toStdString();
    // resumed, it may still act on the paste it was sent: the clipboard has the text to give it
    ::kill(std::exchange(resume.pid, 0), SIGCONT);
    harness.runUntil([] { return false; }, TextInserter::restoreDelay + Clock::milliseconds(200));
}

// The suite runs one process per case: this one stops the accessibility bus.
TEST_F(X11AccessibilityStallTest, TheBusVanishingMidCallEndsTheCallAndNothingIsLost) {
    Testing::PrivateDesktop &session = *Testing::sharedDesktop();
    const std::int32_t pid = harness.focusField(u"Hello"_s, {5, 0});
    auto &accessibility = dynamic_cast<X11Accessibility &>(harness.desktop().accessibility());
    // the entry is followed before the application stops answering
    ASSERT_TRUE(harness.runUntil(
        [&] {
            auto lookup = Testing::start(FocusedText::current(harness.desktop(), harness.clock()));
            return harness.runUntil([&] { return lookup.done(); }, Clock::seconds(2.0)) && lookup.result();
        },
        Clock::seconds(5.0)));
    ASSERT_TRUE(harness.gtk().freeze(1.5));

    const qsizetype callsBefore = accessibility.callDestinations().size();
    auto inserting =
        Testing::start(TextInserter::insert(harness.desktop(), harness.clock(), u"world"_s, std::nullopt, pid, false));
    // a call to the frozen application is out: the bus goes while it waits
    ASSERT_TRUE(
        harness.runUntil([&] { return accessibility.callDestinations().size() > callsBefore; }, Clock::seconds(2.0)));
    session.stopAccessibility(); // waits for the bus to end: the loop is watched from here on
    LoopWatch watch;
    const bool ended = harness.runUntil([&] { return inserting.done(); }, Clock::seconds(5.0));
    const qint64 longestGap = watch.longestGapMs();
    const std::optional<QString> restarted = session.startAccessibility();
    ASSERT_TRUE(ended) << "the insertion did not end";
    EXPECT_FALSE(restarted) << restarted->toStdString();
    EXPECT_LT(longestGap, longestAllowedGapMs);
    expectNothingLost(inserting.result(), harness.desktop());
    harness.runUntil([] { return false; }, TextInserter::restoreDelay + Clock::milliseconds(200));
}

} // namespace
