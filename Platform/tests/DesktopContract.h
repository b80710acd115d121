#pragma once

// The services' view of a desktop, the same on every backend: edit chords reach the focused
// application, the user's clipboard survives a borrow, our own keys are told from the user's,
// and held modifiers are waited out. A backend's tests instantiate it with their harness:
//   INSTANTIATE_TYPED_TEST_SUITE_P(Name, DesktopContract, ::testing::Types<TheirHarness>);

#include "Platform/tests/DesktopHarness.h"

#include "Platform/AXText.h"
#include "Platform/FnKeyMonitor.h"
#include "Platform/KeyCodes.h"
#include "Platform/SyntheticInput.h"
#include "Platform/TextInserter.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

#include <ostream>

namespace TextInserter {
inline void PrintTo(const Outcome &outcome, std::ostream *os) { *os << toString(outcome).toStdString(); }
} // namespace TextInserter

template <typename Harness> class DesktopContract : public ::testing::Test {
protected:
    // A harness on a real session may find none (skipped) or fail to set one up (failed).
    void SetUp() override {
        if constexpr (requires { harness.unavailable(); }) {
            if (const auto reason = harness.unavailable())
                GTEST_SKIP() << reason->toStdString();
        }
        if constexpr (requires { harness.failure(); }) {
            if (!harness.failure().isEmpty())
                FAIL() << harness.failure().toStdString();
        }
    }

    Desktop &desktop() { return harness.desktop(); }
    Clock &clock() { return harness.clock(); }

    // Long enough for any application to answer a chord.
    static constexpr Clock::Duration reaction = Clock::seconds(2.0);

    bool runUntil(const std::function<bool()> &done, Clock::Duration limit = reaction) {
        return harness.runUntil(done, limit);
    }
    // Lets `duration` pass whatever happens.
    void runFor(Clock::Duration duration) {
        harness.runUntil([] { return false; }, duration);
    }

    // The clipboard once the application's copy has taken (its owner changed since `before`). A
    // read sent while the application is taking the clipboard over can go to the previous owner
    // and, when that is another window of the same application, never be answered.
    std::optional<QString> clipboardAfterCopy(std::int64_t before) {
        if (!runUntil([&] { return desktop().pasteboard().changeCount() != before; }))
            return std::nullopt;
        return harness.clipboardText();
    }

    Testing::Started<TextInserter::Outcome> insert(const QString &text, std::int32_t pid) {
        return Testing::start(TextInserter::insert(desktop(), clock(), text, std::nullopt, pid, false));
    }

    void typeAsUser(EditAction action) {
        const QList<std::uint16_t> keys = harness.userChord(action);
        for (const std::uint16_t key : keys)
            harness.holdKey(key);
        for (auto key = keys.crbegin(); key != keys.crend(); ++key)
            harness.releaseKey(*key);
    }

    Harness harness;
};

TYPED_TEST_SUITE_P(DesktopContract);

TYPED_TEST_P(DesktopContract, PastesIntoTheFocusedFieldAndGivesTheClipboardBack) {
    const std::int32_t pid = this->harness.focusField(QStringLiteral("Hello "), {6, 0});
    this->harness.copyElsewhere(QStringLiteral("the user's copy"));

    auto inserting = this->insert(QStringLiteral("world"), pid);
    ASSERT_TRUE(this->runUntil([&] { return inserting.done(); }));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
    EXPECT_EQ(this->harness.fieldText(), QStringLiteral("Hello world"));

    EXPECT_TRUE(this->runUntil([&] { return this->harness.clipboardText() == QStringLiteral("the user's copy"); },
                               TextInserter::restoreDelay + this->reaction));
}

TYPED_TEST_P(DesktopContract, KeepsACopyTheUserMadeWhileTheClipboardWasLent) {
    const std::int32_t pid = this->harness.focusField(QStringLiteral("Hello "), {6, 0});
    this->harness.copyElsewhere(QStringLiteral("older copy"));

    auto inserting = this->insert(QStringLiteral("world"), pid);
    ASSERT_TRUE(this->runUntil([&] { return inserting.done(); }));
    EXPECT_EQ(this->harness.fieldText(), QStringLiteral("Hello world"));
    this->harness.copyElsewhere(QStringLiteral("newer copy")); // before the clipboard is given back

    this->runFor(TextInserter::restoreDelay + this->reaction);
    EXPECT_EQ(this->harness.clipboardText(), QStringLiteral("newer copy"));
}

// Prepared while the key was held: taken over while nothing changed, taken again when the
// clipboard did (the snapshot taken first would give back older contents than the user's).
TYPED_TEST_P(DesktopContract, APreparationCountsOnlyWhileNothingChanged) {
    struct Case {
        const char *name;
        bool copiedAfterPreparing;
    };
    for (const Case c : {Case{"nothing changed", false}, Case{"the user copied meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        const std::int32_t pid = this->harness.focusField(QStringLiteral("Hello "), {6, 0});
        this->harness.copyElsewhere(QStringLiteral("older copy"));
        auto preparing = Testing::start(TextInserter::prepare(this->desktop(), this->clock()));
        ASSERT_TRUE(this->runUntil([&] { return preparing.done(); }));
        const QString expected = c.copiedAfterPreparing ? QStringLiteral("newer copy") : QStringLiteral("older copy");
        if (c.copiedAfterPreparing)
            this->harness.copyElsewhere(expected);

        auto inserting = Testing::start(TextInserter::insert(this->desktop(), this->clock(), QStringLiteral("world"),
                                                             std::nullopt, pid, false, preparing.result()));
        ASSERT_TRUE(this->runUntil([&] { return inserting.done(); }));
        EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
        EXPECT_EQ(this->harness.fieldText(), QStringLiteral("Hello world"));
        EXPECT_TRUE(this->runUntil([&] { return this->harness.clipboardText() == expected; },
                                   TextInserter::restoreDelay + this->reaction));
        this->runFor(TextInserter::restoreDelay);
    }
}

TYPED_TEST_P(DesktopContract, CopiesTheSelection) {
    this->harness.focusField(QStringLiteral("one two three"), {4, 3});
    this->harness.copyElsewhere(QStringLiteral("earlier"));
    const std::int64_t before = this->desktop().pasteboard().changeCount();
    ASSERT_TRUE(SyntheticInput::command(this->desktop().inputEvents(), EditAction::copy));
    EXPECT_EQ(this->clipboardAfterCopy(before), QStringLiteral("two"));
    EXPECT_EQ(this->harness.fieldText(), QStringLiteral("one two three"));
}

TYPED_TEST_P(DesktopContract, UndoesTheLastEdit) {
    // A harness whose usual field keeps no undo history offers one that does.
    if constexpr (requires { this->harness.focusUndoableField(QString(), TextRange{}); })
        this->harness.focusUndoableField(QStringLiteral("abc"), {3, 0});
    else
        this->harness.focusField(QStringLiteral("abc"), {3, 0});
    this->harness.copyElsewhere(QStringLiteral("XYZ"));
    ASSERT_TRUE(SyntheticInput::command(this->desktop().inputEvents(), EditAction::paste));
    ASSERT_TRUE(this->runUntil([&] { return this->harness.fieldText() == QStringLiteral("abcXYZ"); }));

    ASSERT_TRUE(SyntheticInput::command(this->desktop().inputEvents(), EditAction::undo));
    EXPECT_TRUE(this->runUntil([&] { return this->harness.fieldText() == QStringLiteral("abc"); }));
}

TYPED_TEST_P(DesktopContract, OurChordIsInvisibleToTheKeyMonitorButTheUsersIdenticalChordIsSeen) {
    this->harness.focusField(QStringLiteral("one two three"), {4, 3});
    FnKeyMonitor monitor(this->desktop().inputEvents(), this->clock());
    int userKeys = 0;
    monitor.onUserInput = [&] { ++userKeys; };
    ASSERT_TRUE(monitor.start());

    this->harness.copyElsewhere(QStringLiteral("earlier"));
    std::int64_t before = this->desktop().pasteboard().changeCount();
    ASSERT_TRUE(SyntheticInput::command(this->desktop().inputEvents(), EditAction::copy));
    ASSERT_EQ(this->clipboardAfterCopy(before), QStringLiteral("two"));
    EXPECT_EQ(userKeys, 0);

    this->harness.copyElsewhere(QStringLiteral("earlier"));
    before = this->desktop().pasteboard().changeCount();
    this->typeAsUser(EditAction::copy);
    ASSERT_EQ(this->clipboardAfterCopy(before), QStringLiteral("two")) << "the user's chord does the same";
    EXPECT_GE(userKeys, 1);
}

TYPED_TEST_P(DesktopContract, WaitsOutModifiersTheUserStillHolds) {
    const std::int32_t pid = this->harness.focusField(QStringLiteral("Hello "), {6, 0});
    this->harness.copyElsewhere(QStringLiteral("the user's copy"));
    // Alt still down from the shortcut: a paste posted now would arrive as Alt plus the chord
    this->harness.holdKey(KeyCodes::option);

    auto inserting = this->insert(QStringLiteral("world"), pid);
    this->runFor(HeldModifiers::releaseLimit / 2);
    EXPECT_FALSE(inserting.done());
    EXPECT_EQ(this->harness.fieldText(), QStringLiteral("Hello "));

    this->harness.releaseKey(KeyCodes::option);
    ASSERT_TRUE(this->runUntil([&] { return inserting.done(); }));
    EXPECT_EQ(inserting.result(), TextInserter::Outcome::inserted());
    EXPECT_EQ(this->harness.fieldText(), QStringLiteral("Hello world"));
}

REGISTER_TYPED_TEST_SUITE_P(DesktopContract, PastesIntoTheFocusedFieldAndGivesTheClipboardBack,
                            APreparationCountsOnlyWhileNothingChanged, KeepsACopyTheUserMadeWhileTheClipboardWasLent,
                            CopiesTheSelection, UndoesTheLastEdit,
                            OurChordIsInvisibleToTheKeyMonitorButTheUsersIdenticalChordIsSeen,
                            WaitsOutModifiersTheUserStillHolds);
