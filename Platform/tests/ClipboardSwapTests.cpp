#include "Platform/ClipboardSwap.h"

#include "DesktopPrinters.h"

#include "Platform/KeyCodes.h"
#include "Platform/Sim/SimDesktop.h"
#include "Platform/SyntheticInput.h"
#include "Testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

PasteboardItem item(std::initializer_list<std::pair<const char *, QByteArray>> data) {
    PasteboardItem out;
    for (const auto &[type, bytes] : data)
        out.set(QString::fromUtf8(type), bytes);
    return out;
}

// The simulated clipboard answers at once: the snapshot is taken when this returns.
ClipboardSwap taken(Desktop &desktop, Pasteboard &pasteboard) {
    ClipboardSwap swap(desktop.serviceState(), pasteboard);
    const QCoro::Task<> snapshot = swap.take();
    EXPECT_TRUE(snapshot.isReady());
    return swap;
}
ClipboardSwap taken(SimDesktop &desktop) { return taken(desktop, desktop); }

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() {
        desktop.activate(&editor);
        field = &editor.focusField(SimField::withText(QStringLiteral("Hello")));
    }

    ManualClock clock;
    SimDesktop desktop{clock};
    SimApp &editor = desktop.launch(QStringLiteral("org.example.Editor"), QStringLiteral("Editor"));
    SimField *field = nullptr;
};

// --- SyntheticInput --------------------------------------------------------------------------

TEST_F(DesktopTest, EditChordsPostDownThenUpWithCommandAndOurMarker) {
    const std::pair<EditAction, std::uint16_t> chords[] = {
        {EditAction::copy, 8}, {EditAction::paste, 9}, {EditAction::undo, 6}};
    for (const auto &[action, keyCode] : chords) {
        const qsizetype before = desktop.postedKeyEvents().size();
        EXPECT_TRUE(SyntheticInput::command(desktop, action));
        const QList<KeyEventPost> expected{{keyCode, true, ModifierFlag::command, SyntheticInput::tag},
                                           {keyCode, false, ModifierFlag::command, SyntheticInput::tag}};
        EXPECT_EQ(desktop.postedKeyEvents().mid(before), expected) << toString(action).toStdString();
    }
}

TEST_F(DesktopTest, EditChordsReachTheFrontmostApplication) {
    desktop.write({PasteboardItem::text(QStringLiteral(" world"))});
    SyntheticInput::command(desktop, EditAction::paste);
    EXPECT_EQ(field->value, QStringLiteral("Hello")); // the application hasn't got to it yet
    clock.advance(editor.latency);
    EXPECT_EQ(field->value, QStringLiteral("Hello world"));

    SyntheticInput::command(desktop, EditAction::undo);
    clock.advance(editor.latency);
    EXPECT_EQ(field->value, QStringLiteral("Hello"));

    field->selection = {1, 3};
    SyntheticInput::command(desktop, EditAction::copy);
    clock.advance(editor.latency);
    EXPECT_EQ(desktop.text(), QStringLiteral("ell"));
}

TEST_F(DesktopTest, AModifierTheUserHoldsJoinsTheChord) {
    // as on a real desktop: the paste arrives as Option-Command-V, which the editor doesn't take
    desktop.pressModifier(KeyCodes::option);
    desktop.write({PasteboardItem::text(QStringLiteral(" world"))});
    EXPECT_TRUE(SyntheticInput::command(desktop, EditAction::paste));
    clock.advance(editor.latency);
    EXPECT_EQ(field->value, QStringLiteral("Hello"));
}

TEST_F(DesktopTest, ARefusedChordPostsNothing) {
    desktop.refusedEditChords = {EditAction::undo};
    EXPECT_FALSE(SyntheticInput::command(desktop, EditAction::undo));
    EXPECT_TRUE(desktop.postedKeyEvents().isEmpty());
    clock.advance(editor.latency);
    EXPECT_EQ(editor.undos, 0);
}

// --- ClipboardSwap ---------------------------------------------------------------------------

struct SnapshotCase {
    const char *name;
    QList<PasteboardItem> contents;

    friend void PrintTo(const SnapshotCase &c, std::ostream *os) { *os << c.name; }
};

class ClipboardRoundTripTest : public DesktopTest, public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(ClipboardRoundTripTest, PutThenRestoreGivesBackEveryItemAndType) {
    desktop.write(GetParam().contents);
    ClipboardSwap swap = taken(desktop);
    swap.put(QStringLiteral("dictated"));
    EXPECT_EQ(desktop.text(), QStringLiteral("dictated"));
    EXPECT_TRUE(swap.restore());
    EXPECT_EQ(desktop.items(), GetParam().contents);
}

INSTANTIATE_TEST_SUITE_P(
    Contents, ClipboardRoundTripTest,
    ::testing::Values(SnapshotCase{"Empty", {}},
                      SnapshotCase{"RichAndPlainText", {item({{"text/html", "<b>bold</b>"}, {"text/plain", "bold"}})}},
                      SnapshotCase{"ThreeFiles",
                                   {item({{"text/uri-list", "file:///a"}}), item({{"text/uri-list", "file:///b"}}),
                                    item({{"text/uri-list", "file:///c"}})}},
                      SnapshotCase{"ItemWithoutData", {item({}), item({{"image/png", QByteArray("\x89PNG\0", 5)}})}}),
    [](const auto &row) { return std::string(row.param.name); });

TEST_F(DesktopTest, PutLeavesOneTransientItemWithTheText) {
    ClipboardSwap swap = taken(desktop);
    swap.put(QStringLiteral("é"));
    ASSERT_EQ(desktop.items().size(), 1);
    const PasteboardItem put = desktop.items().front();
    EXPECT_EQ(put.value(Pasteboard::plainTextType), QStringLiteral("é").toUtf8());
    EXPECT_EQ(put.value(SimDesktop::transientType), QByteArray());
    EXPECT_EQ(desktop.text(), QStringLiteral("é"));
}

TEST_F(DesktopTest, UnreadableTypesAreLeftOutOfTheSnapshot) {
    desktop.write({item({{"text/plain", "kept"}, {"application/x-promised", "never read"}})});
    desktop.unreadableTypes = {QStringLiteral("application/x-promised")};
    ClipboardSwap swap = taken(desktop);
    swap.put(QStringLiteral("x"));
    desktop.unreadableTypes.clear();
    swap.restore();
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{item({{"text/plain", "kept"}})});
}

// An owner that didn't hand over everything it offered in time: what was read comes back; when
// nothing was, the lent text stays as text the user can paste, never an empty clipboard.
class PartlyAnswered : public Pasteboard {
public:
    PartlyAnswered(SimDesktop &sim, QList<PasteboardItem> handedOver) : desktop(sim), answered(handedOver) {}
    QList<PasteboardItem> items() const override { return desktop.items(); }
    QCoro::Task<Contents> contents() override { co_return Contents{answered, false}; }
    std::int64_t changeCount() const override { return desktop.changeCount(); }
    std::int64_t write(const QList<PasteboardItem> &items, Transient transient) override {
        return desktop.write(items, transient);
    }
    SimDesktop &desktop;
    QList<PasteboardItem> answered;
};

TEST_F(DesktopTest, AnIncompleteSnapshotGivesBackWhatWasRead) {
    desktop.write({item({{"text/plain", "theirs"}, {"image/png", "never handed over"}})});
    const struct {
        const char *name;
        QList<PasteboardItem> answered;
        QList<PasteboardItem> after;
        bool restored;
    } cases[] = {
        {"PlainTextOnly", {item({{"text/plain", "theirs"}})}, {item({{"text/plain", "theirs"}})}, true},
        {"Nothing", {}, {PasteboardItem::text(u"dictated"_s)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PartlyAnswered pasteboard(desktop, c.answered);
        ClipboardSwap swap = taken(desktop, pasteboard);
        EXPECT_FALSE(swap.isComplete());
        swap.put(u"dictated"_s);
        EXPECT_EQ(swap.restore(), c.restored);
        EXPECT_EQ(desktop.items(), c.after) << "never empty, and the text no longer transient";
    }
}

// Quitting during a borrow gives the clipboard back; a swap that only took its snapshot has
// borrowed nothing and leaves the clipboard alone.
TEST_F(DesktopTest, QuittingDuringABorrowGivesTheClipboardBack) {
    desktop.write({PasteboardItem::text(u"user's copy"_s)});
    ClipboardSwap lent = taken(desktop);
    lent.put(u"dictated"_s);
    ClipboardSwap onlyLooked = taken(desktop);
    ClipboardSwap::restoreAll(desktop.serviceState());
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(u"user's copy"_s)});
    const std::int64_t count = desktop.changeCount();
    EXPECT_FALSE(lent.restore()) << "spent";
    ClipboardSwap::restoreAll(desktop.serviceState());
    EXPECT_EQ(desktop.changeCount(), count);
}

// The paste borrows the clipboard and gives it back 0.6 s later. A copy the user makes in that
// window must survive; without one, the old contents come back.
struct RestoreCase {
    const char *name;
    std::optional<double> userCopiesAt; // seconds after the paste
    QString clipboardAfter;

    friend void PrintTo(const RestoreCase &c, std::ostream *os) { *os << c.name; }
};

class ClipboardRestoreTest : public DesktopTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(ClipboardRestoreTest, RestoreOnlyWhileTheClipboardHoldsOurText) {
    desktop.write({PasteboardItem::text(QStringLiteral("user's old copy"))});
    auto swap = std::make_shared<ClipboardSwap>(taken(desktop));
    swap->put(QStringLiteral(" world"));
    SyntheticInput::command(desktop, EditAction::paste);
    bool restored = false;
    clock.schedule(Clock::seconds(0.6), [&, swap] { restored = swap->restore(); });

    if (const auto at = GetParam().userCopiesAt) {
        clock.advanceSeconds(*at);
        field->selection = {0, 5};
        desktop.pressModifier(KeyCodes::command);
        desktop.pressKey(KeyCodes::c);
        desktop.releaseModifier(KeyCodes::command);
    }
    clock.advanceSeconds(1);

    EXPECT_EQ(field->value, QStringLiteral("Hello world"));
    EXPECT_EQ(desktop.text(), GetParam().clipboardAfter);
    EXPECT_EQ(restored, !GetParam().userCopiesAt.has_value());
}

INSTANTIATE_TEST_SUITE_P(Paths, ClipboardRestoreTest,
                         ::testing::Values(RestoreCase{"NobodyTouchesIt", std::nullopt,
                                                       QStringLiteral("user's old copy")},
                                           RestoreCase{"UserCopiesMeanwhile", 0.3, QStringLiteral("Hello")}),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(DesktopTest, ACopyMadeForUsIsRestoredOnceClaimed) {
    desktop.write({item({{"text/html", "<i>old</i>"}, {"text/plain", "old"}})});
    const auto before = desktop.items();
    field->selection = {0, 5};

    ClipboardSwap swap = taken(desktop);
    SyntheticInput::command(desktop, EditAction::copy);
    clock.advance(editor.latency);
    EXPECT_EQ(desktop.text(), QStringLiteral("Hello"));
    swap.claim();
    EXPECT_TRUE(swap.restore());
    EXPECT_EQ(desktop.items(), before);
}

TEST_F(DesktopTest, AnUnclaimedChangeIsNeverOverwritten) {
    desktop.write({PasteboardItem::text(QStringLiteral("old"))});
    ClipboardSwap swap = taken(desktop);
    desktop.write({PasteboardItem::text(QStringLiteral("someone else's"))});
    EXPECT_FALSE(swap.restore());
    EXPECT_EQ(desktop.text(), QStringLiteral("someone else's"));
}

TEST_F(DesktopTest, ASnapshotIsRestoredAtMostOnce) {
    desktop.write({PasteboardItem::text(QStringLiteral("old"))});
    ClipboardSwap swap = taken(desktop);
    swap.put(QStringLiteral("ours"));
    EXPECT_TRUE(swap.restore());
    const auto count = desktop.changeCount();
    EXPECT_FALSE(swap.restore());
    EXPECT_EQ(desktop.changeCount(), count);
    EXPECT_EQ(desktop.text(), QStringLiteral("old"));
}

// Two borrows of the clipboard can overlap: a second dictation pastes before the first one has
// given the clipboard back, or a selection is copied right after a paste. The clipboard then
// holds our own text, and what must come back in the end is the user's copy from before the
// first borrow, never our text. Each case lists what happens after the user's copy, in order.
struct OverlapCase {
    const char *name;
    QStringList steps;
    QString clipboardAfter;

    friend void PrintTo(const OverlapCase &c, std::ostream *os) { *os << c.name; }
};

class ClipboardOverlapTest : public DesktopTest, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(ClipboardOverlapTest, TheUsersClipboardComesBack) {
    desktop.write({PasteboardItem::text(QStringLiteral("user's copy"))});
    std::optional<ClipboardSwap> first, second;
    for (const QString &step : GetParam().steps) {
        if (step == u"first") {
            first.emplace(taken(desktop));
            first->put(QStringLiteral("first dictation"));
        } else if (step == u"second") {
            second.emplace(taken(desktop));
        } else if (step == u"second puts") {
            second->put(QStringLiteral("second dictation"));
        } else if (step == u"restore first") {
            first->restore();
        } else if (step == u"restore second") {
            second->restore();
        } else if (step == u"drop second") {
            second.reset();
        } else if (step == u"user copies") {
            desktop.write({PasteboardItem::text(QStringLiteral("newer copy"))});
        } else {
            FAIL() << step.toStdString();
        }
    }
    EXPECT_EQ(desktop.text(), GetParam().clipboardAfter);
    EXPECT_FALSE(desktop.items().front().value(SimDesktop::transientType));
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ClipboardOverlapTest,
    ::testing::Values(OverlapCase{"SecondPasteBeforeTheFirstRestore",
                                  {u"first"_s, u"second"_s, u"second puts"_s, u"restore first"_s, u"restore second"_s},
                                  QStringLiteral("user's copy")},
                      OverlapCase{"FirstRestoresBeforeTheSecondPuts",
                                  {u"first"_s, u"second"_s, u"restore first"_s, u"second puts"_s, u"restore second"_s},
                                  QStringLiteral("user's copy")},
                      OverlapCase{"SecondRestoresFirst",
                                  {u"first"_s, u"second"_s, u"second puts"_s, u"restore second"_s, u"restore first"_s},
                                  QStringLiteral("user's copy")},
                      OverlapCase{"SecondGivenUpWithoutRestoring",
                                  {u"first"_s, u"second"_s, u"drop second"_s, u"restore first"_s},
                                  QStringLiteral("user's copy")},
                      OverlapCase{"AfterTheFirstRestore",
                                  {u"first"_s, u"restore first"_s, u"second"_s, u"second puts"_s, u"restore second"_s},
                                  QStringLiteral("user's copy")},
                      OverlapCase{"UserCopiesBetweenTheBorrows",
                                  {u"first"_s, u"user copies"_s, u"second"_s, u"second puts"_s, u"restore first"_s,
                                   u"restore second"_s},
                                  QStringLiteral("newer copy")}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
