#include "Tavlo/UI/Pages/Settings/PermissionsCard.h"

#include "Platform/AccessibilityStatus.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Settings/PermissionRow.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"

#include <QApplication>
#include <QTextLayout>

namespace {

using namespace Qt::StringLiterals;

class PermissionsCardTest : public SettingsTesting::SettingsPageTest {
protected:
    PermissionsCard &card() { return *view->permissionsCard(); }
    // The user comes back to the page's window (from the desktop's settings, say).
    void comeBack() {
        QApplication::setActiveWindow(nullptr);
        QApplication::setActiveWindow(view.get());
        settle();
    }

    static bool buttonShown(const PermissionRow &row) { return row.button()->isVisibleTo(&row); }
};

TEST_F(PermissionsCardTest, RowsSayWhatTheLinuxUserDoes) {
    ui.fnKey = u"Left Alt"_s;
    open();
    ui.fnKey = u"Right Ctrl"_s; // the setting changed while the page is open
    struct Row {
        PermissionRow *row;
        QString title, detail, action;
    };
    const Row rows[] = {
        {card().microphoneRow(), u"Microphone"_s, u"Hears you while you hold Right Ctrl"_s, u"Allow"_s},
        {card().accessibilityRow(), u"Accessibility"_s, u"Types and reads text in other apps"_s, u"Turn On"_s},
        {card().keyboardRow(), u"Keyboard access"_s, u"Sees the Right Ctrl key"_s, u"Open Settings"_s},
        {card().fnKeyRow(), u"Right Ctrl key"_s, u"Tavlo can't tell whether another program's shortcut uses it"_s,
         u"Keyboard Settings"_s},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.title.toStdString());
        EXPECT_EQ(r.row->title(), r.title);
        EXPECT_EQ(r.row->detail(), r.detail);
        EXPECT_EQ(r.row->button()->text(), r.action);
        EXPECT_EQ(r.row->isOptional(), r.row == card().fnKeyRow());
    }
}

TEST_F(PermissionsCardTest, ARowTurnsGreenAndLosesItsButtonOnTheRefreshAfterTheGrant) {
    desktop.setAccessibilityTrusted(false);
    desktop.setListenEventAccess(false);
    open();
    PermissionRow &row = *card().accessibilityRow();
    EXPECT_FALSE(row.isOk());
    EXPECT_TRUE(buttonShown(row));
    EXPECT_EQ(row.status()->symbol(), u"exclamationmark.circle.fill"_s);

    row.button()->click();
    EXPECT_EQ(desktop.accessibilityPrompts(), 1);
    EXPECT_TRUE(desktop.openedSettings().isEmpty()); // nothing opens for it
    desktop.setAccessibilityTrusted(true);           // the session tells, and the row follows at once
    EXPECT_TRUE(row.isOk());
    EXPECT_FALSE(buttonShown(row));
    EXPECT_EQ(row.status()->symbol(), u"checkmark.circle.fill"_s);

    card().keyboardRow()->button()->click();
    EXPECT_EQ(desktop.listenEventRequests(), 1);
    EXPECT_EQ(desktop.openedSettings(), (QList<SettingsPane>{SettingsPane::listenEvents}));
}

// What the user meets on desktops set up in different ways: why the row is off, and what Turn
// On gives at once (the answer, not the page's next tick).
TEST_F(PermissionsCardTest, TheAccessibilityRowSaysWhyItIsOffAndTurnOnAnswersAtOnce) {
    struct Case {
        const char *name;
        AccessibilityState before;
        std::optional<AccessibilityState> outcome;
        QString reasonBefore;
        bool okAfter;
        QString reasonAfter;
    };
    const QString noBus = AccessibilityAdvice::reason(AccessibilityState::noBus);
    const QString refused = AccessibilityAdvice::reason(AccessibilityState::refused);
    const Case cases[] = {
        {"switchable", AccessibilityState::off, AccessibilityState::on, QString(), true, QString()},
        {"no settings service", AccessibilityState::off, AccessibilityState::refused, QString(), false, refused},
        {"no bus", AccessibilityState::noBus, std::nullopt, noBus, false,
         AccessibilityAdvice::reason(AccessibilityState::noBus, true)},
        {"refused before, switched on elsewhere since", AccessibilityState::refused, AccessibilityState::on, refused,
         true, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setAccessibilityState(c.before);
        desktop.setSwitchOnOutcome(c.outcome);
        open();
        PermissionRow &row = *card().accessibilityRow();
        EXPECT_FALSE(row.isOk());
        EXPECT_EQ(row.reason(), c.reasonBefore);
        EXPECT_EQ(row.reasonLabel()->isVisibleTo(&row), !c.reasonBefore.isEmpty());

        const int prompts = desktop.accessibilityPrompts();
        row.button()->click();
        settle();
        EXPECT_EQ(desktop.accessibilityPrompts(), prompts + 1);
        EXPECT_EQ(row.isOk(), c.okAfter);
        EXPECT_EQ(buttonShown(row), !c.okAfter);
        EXPECT_EQ(row.reason(), c.reasonAfter);
        EXPECT_EQ(row.reasonLabel()->isVisibleTo(&row), !c.reasonAfter.isEmpty());
        EXPECT_TRUE(desktop.openedSettings().isEmpty()); // nothing opens for it on this desktop
    }
    // each reason names what is missing and what to do
    EXPECT_TRUE(QString(noBus).remove(QChar(0x2060)).contains(u"at-spi2-core"_s));
    EXPECT_NE(AccessibilityAdvice::reason(AccessibilityState::noBus, true), noBus) << "the answer to Turn On says it";
    EXPECT_TRUE(noBus.contains(u"not installed or not running"_s));
    EXPECT_TRUE(refused.contains(u"settings service"_s));
    EXPECT_TRUE(refused.contains(u"assistive technologies"_s));
}

// The package to install is one name: wrapped at any width, no line ends inside it.
TEST(AccessibilityAdviceText, ThePackageNameIsNeverBrokenAtItsHyphens) {
    for (const bool tried : {false, true}) {
        const QString text = AccessibilityAdvice::reason(AccessibilityState::noBus, tried);
        for (int width = 60; width <= 480; width += 3) {
            QTextLayout layout(text, Theme::font(12));
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                const QString shown = text.mid(line.textStart(), line.textLength()).trimmed();
                EXPECT_FALSE(shown.endsWith(u'-') || shown.endsWith(QChar(0x2060)))
                    << width << ": " << shown.toStdString();
            }
            layout.endLayout();
        }
    }
}

TEST_F(PermissionsCardTest, ApplicationsThatCantBeSeenAreNamedUnderTheRowUntilTheyExit) {
    open();
    PermissionRow &row = *card().accessibilityRow();
    ASSERT_TRUE(row.isOk());
    EXPECT_TRUE(row.reason().isEmpty());
    desktop.setUnseenApplications({4242});
    clock.advanceSeconds(1.0);
    EXPECT_TRUE(row.isOk());
    EXPECT_EQ(row.reason(), AccessibilityAdvice::unseenReason());
    EXPECT_TRUE(row.reasonLabel()->isVisibleTo(&row));
    // and with accessibility off again: both things to know
    desktop.setAccessibilityState(AccessibilityState::noBus);
    clock.advanceSeconds(1.0);
    EXPECT_EQ(row.reason(),
              AccessibilityAdvice::reason(AccessibilityState::noBus) + u'\n' + AccessibilityAdvice::unseenReason());
    desktop.setAccessibilityState(AccessibilityState::on);
    desktop.setUnseenApplications({});
    clock.advanceSeconds(1.0);
    EXPECT_TRUE(row.reason().isEmpty());
    EXPECT_FALSE(row.reasonLabel()->isVisibleTo(&row));
}

TEST_F(PermissionsCardTest, LooksRightInEachAccessibilityState) {
    ui.fnKey = u"Right Ctrl"_s;
    desktop.setFnKeyUsage(0);
    const std::pair<AccessibilityState, const char16_t *> states[] = {
        {AccessibilityState::on, u"on"},
        {AccessibilityState::noBus, u"no-bus"},
        {AccessibilityState::refused, u"refused"},
    };
    for (const auto &[state, name] : states) {
        SCOPED_TRACE(toString(state).toStdString());
        desktop.setAccessibilityState(state);
        open();
        settle();
        expectGroupsInBothAppearances(view->permissionsSlot(), view->permissionsSlot(),
                                      u"settings-permissions-accessibility-"_s + QString::fromUtf16(name));
    }
}

TEST_F(PermissionsCardTest, TheFnKeyRowIsSatisfiedOnlyWhileNoOtherProgramUsesTheKey) {
    struct Case {
        std::optional<int> usage;
        Permissions::GlobeKeyAction action;
        QString detail;
    };
    const QString taken =
        u"Another program's shortcut uses it: remove that shortcut, or choose another key in Shortcuts"_s;
    const Case cases[] = {
        {0, Permissions::GlobeKeyAction::doNothing, u"No other program's shortcut uses it"_s},
        {1, Permissions::GlobeKeyAction::changeInputSource, taken},
        {2, Permissions::GlobeKeyAction::emoji, taken},
        {3, Permissions::GlobeKeyAction::dictation, taken},
        {std::nullopt, Permissions::GlobeKeyAction::unknown,
         u"Tavlo can't tell whether another program's shortcut uses it"_s},
    };
    open();
    for (const Case &c : cases) {
        SCOPED_TRACE(toString(c.action).toStdString());
        desktop.setFnKeyUsage(c.usage);
        comeBack(); // nothing announces it: read when the user comes back to the window
        ASSERT_EQ(settings->globeKey(), c.action);
        PermissionRow &row = *card().fnKeyRow();
        const bool ok = c.action == Permissions::GlobeKeyAction::doNothing;
        EXPECT_EQ(row.isOk(), ok);
        EXPECT_EQ(row.detail(), c.detail);
        EXPECT_EQ(buttonShown(row), !ok);
        // never the orange warning: the setting is only recommended
        EXPECT_EQ(row.status()->symbol(), ok ? u"checkmark.circle.fill"_s : u"circle"_s);
        EXPECT_NE(row.status()->colour(), Theme::orange());
    }
    const qsizetype before = desktop.openedSettings().size();
    card().fnKeyRow()->button()->click();
    EXPECT_EQ(desktop.openedSettings().mid(before), (QList<SettingsPane>{SettingsPane::keyboard}));
}

TEST_F(PermissionsCardTest, TheMicrophoneIsAskedForOnlyWhileUndecided) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    onBackend(false);
    open();
    PermissionRow &row = *card().microphoneRow();
    row.button()->click();
    EXPECT_EQ(desktop.openedSettings(), (QList<SettingsPane>{SettingsPane::microphone}));
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 0);

    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    row.button()->click();
    EXPECT_EQ(desktop.pendingMicrophoneRequests(), 1);
    EXPECT_EQ(desktop.openedSettings().size(), 1);
    const int before = refreshes;
    desktop.answerMicrophoneRequests(true);
    settle(); // the answer arrives; no tick of the page's timer
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_TRUE(row.isOk());
    EXPECT_FALSE(buttonShown(row));
}

TEST_F(PermissionsCardTest, AnAnswerAfterThePageIsGoneStillRefreshesTheModelOnly) {
    desktop.setMicrophoneAuthorization(MicrophoneAuthorization::notDetermined);
    onBackend(false);
    open();
    card().microphoneRow()->button()->click();
    view.reset();
    const int before = refreshes;
    desktop.answerMicrophoneRequests(true);
    settle();
    EXPECT_EQ(refreshes, before + 1);
    EXPECT_TRUE(settings->microphone());
}

} // namespace
