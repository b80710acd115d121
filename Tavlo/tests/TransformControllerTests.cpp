#include <QTest>

#include "Tavlo/Controllers/TransformController.h"

#include "Platform/KeyCodes.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Models/Notifications.h"
#include "Testing/App/ControllerFixture.h"
#include "TransformKit/Polish.h"
#include "TransformKit/Shortcut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using KeySet = std::set<std::pair<std::uint32_t, std::uint32_t>>;

const KeySet allThree{{18, 2048}, {19, 2048}, {31, 2048}};

class TransformControllerTest : public Testing::ControllerFixture {
protected:
    TransformControllerTest() { makeController(); }

    void makeController() {
        controller =
            std::make_unique<TransformController>(*store, indicator, changes, *service, desktop, clock, notifications);
    }

    KeySet registeredKeys() const {
        KeySet keys;
        for (const SimDesktop::HotKeyRegistration &registration : desktop.registeredHotKeys())
            keys.insert({registration.keyCode, registration.modifiers});
        return keys;
    }

    // The log lines written since the last call.
    QStringList newLogLines() {
        const QStringList lines = Testing::logLines();
        const QStringList fresh = lines.mid(m_seenLines);
        m_seenLines = int(lines.size());
        return fresh;
    }

    void editSettings(const std::function<void(AppStore::Settings &)> &edit) {
        AppStore::Settings settings = store->settings();
        edit(settings);
        store->setSettings(settings);
    }

    void pressAlt(std::uint16_t keyCode) {
        optionDown();
        desktop.pressKey(keyCode);
        optionUp();
    }

    AppStore::Change changeFromEditor(double ageSeconds) const {
        return {u"polish"_s,
                u"Polish"_s,
                u"teh text"_s,
                u"The text."_s,
                clock.wallNow().addMSecs(qint64(-ageSeconds * 1000)),
                editor->pid()};
    }

    // Rewrites the selection in `app`'s focused field into `result` through a whole run, so the
    // controller knows where the result went: the change made.
    std::optional<AppStore::Change> transformIn(SimApp &app, const QString &result) {
        desktop.activate(&app);
        service->transformAnswers.push_back(Testing::Answer<QString>::with(result));
        controller->run(u"polish"_s);
        advance(2.0);
        return store->lastChange();
    }

    std::unique_ptr<TransformController> controller;

private:
    int m_seenLines = 0;
};

// Each step changes the settings (or the pause) and then asks for a registration as the
// application does: the keys registered afterwards and the lines written.
TEST_F(TransformControllerTest, RegistrationFollowsTheSignature) {
    QString customID;
    struct Step {
        const char *name;
        std::function<void()> act;
        KeySet keys;
        QStringList lines;
    };
    const std::vector<Step> steps{
        {"launch", [&] { controller->registerShortcuts(true); }, allThree, {u"shortcuts registered: 3"_s}},
        {"a setting that doesn't matter",
         [&] {
             editSettings([](AppStore::Settings &s) { s.sounds = !s.sounds; });
             controller->registerShortcuts(false);
         },
         allThree,
         {}},
        {"transforms off",
         [&] {
             editSettings([](AppStore::Settings &s) { s.transformsEnabled = false; });
             controller->registerShortcuts(false);
         },
         {},
         {}},
        {"transforms on",
         [&] {
             editSettings([](AppStore::Settings &s) { s.transformsEnabled = true; });
             controller->registerShortcuts(false);
         },
         allThree,
         {u"shortcuts registered: 3"_s}},
        {"a custom transform without instructions",
         [&] {
             Transform custom = Transform::custom(u"Shout"_s, Shortcut{20, 2048, u"3"_s});
             customID = custom.id;
             store->update(custom);
             controller->registerShortcuts(false);
         },
         allThree,
         {u"shortcuts registered: 3"_s}},
        {"its instructions written",
         [&] {
             Transform custom = *store->transform(customID);
             custom.instructions = u"Upper-case everything."_s;
             store->update(custom);
             controller->registerShortcuts(false);
         },
         {{18, 2048}, {19, 2048}, {20, 2048}, {31, 2048}},
         {u"shortcuts registered: 4"_s}},
        {"paused", [&] { controller->setPaused(true); }, {}, {}},
        {"a change while paused",
         [&] {
             store->deleteTransform(*store->transform(customID));
             controller->registerShortcuts(false);
         },
         {},
         {}},
        {"resumed", [&] { controller->setPaused(false); }, allThree, {u"shortcuts registered: 3"_s}},
        {"forced with nothing changed",
         [&] { controller->registerShortcuts(true); },
         allThree,
         {u"shortcuts registered: 3"_s}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(registeredKeys(), step.keys);
        EXPECT_EQ(newLogLines(), step.lines);
        if (step.name == std::string_view("launch")) {
            EXPECT_EQ(controller->shortcutSignature(), u"true|polish=Alt+1/true,prompt-engineer=Alt+2/true"_s);
        } else if (step.name == std::string_view("a custom transform without instructions")) {
            EXPECT_TRUE(controller->shortcutSignature().endsWith(u',' + customID + u"=Alt+3/false"_s));
        }
    }
}

TEST_F(TransformControllerTest, ATakenShortcutIsSkippedAndLogged) {
    desktop.takeHotKey(19, 2048);
    controller->registerShortcuts(true);
    EXPECT_EQ(registeredKeys(), (KeySet{{18, 2048}, {31, 2048}}));
    EXPECT_EQ(newLogLines(),
              (QStringList{u"shortcut Alt+2 for Prompt Engineer is taken"_s, u"shortcuts registered: 2"_s}));
}

TEST_F(TransformControllerTest, TheControllerTakesItsKeysWithIt) {
    controller->registerShortcuts(true);
    controller.reset();
    EXPECT_TRUE(desktop.registeredHotKeys().isEmpty());
}

TEST_F(TransformControllerTest, AHotKeyPressReachesRun) {
    // a field that doesn't tell its selection: the copy is tried, which takes its time
    editor->focusedField()->hiddenAttributes.insert(AXName::selectedText);
    controller->registerShortcuts(true);
    newLogLines();

    pressAlt(18);
    EXPECT_EQ(newLogLines(), QStringList{u"shortcut Polish pressed"_s});
    EXPECT_TRUE(controller->isBusy()); // reading the selection
    advance(2.0);
    EXPECT_EQ(newLogLines(), QStringList{u"transform: no selected text found"_s});
    EXPECT_FALSE(controller->isBusy()); // the run's work ended
    indicator.calls.clear();

    controller->canStart = [] { return false; };
    pressAlt(18);
    EXPECT_EQ(newLogLines(), QStringList{u"shortcut polish ignored (busy=false, canStart=false)"_s});

    controller->canStart = [] { return true; };
    controller->run(u"no-such-transform"_s);
    EXPECT_EQ(newLogLines(), QStringList{u"shortcut no-such-transform ignored (busy=false, canStart=true)"_s});

    EXPECT_TRUE(indicator.calls.isEmpty());
}

TEST_F(TransformControllerTest, PausedKeysTypeNormally) {
    controller->registerShortcuts(true);
    controller->setPaused(true);
    newLogLines();
    pressAlt(18);
    EXPECT_TRUE(newLogLines().isEmpty());
    controller->setPaused(false);
    newLogLines();
    pressAlt(18);
    // nothing is selected, as the field says: the run ends at once
    EXPECT_EQ(newLogLines(), (QStringList{u"shortcut Polish pressed"_s, u"transform: no selected text found"_s}));
    advance(2.0);
}

TEST_F(TransformControllerTest, PrewarmAtMostEveryTwentySeconds) {
    service = std::make_unique<Testing::ScriptedService>(clock, QUrl(u"https://api.example.test"_s), &trace);
    makeController();

    QList<double> warmedAt;
    const auto warmTimes = [&] {
        QList<double> times;
        for (const Testing::ScriptedService::Call &call : service->calls)
            if (call.name == u"warmUp"_s)
                times.append(call.at);
        return times;
    };
    for (const double at : {0.0, 10.0, 20.0, 20.001}) {
        clock.advance(Clock::seconds(at) - clock.now());
        controller->prewarm();
    }
    EXPECT_EQ(warmTimes(), (QList<double>{0.0, 20.001}));

    editSettings([](AppStore::Settings &s) { s.transformsEnabled = false; });
    clock.advanceSeconds(60);
    controller->prewarm();
    EXPECT_EQ(warmTimes().size(), 2);
}

TEST_F(TransformControllerTest, NoPrewarmWithoutABaseURL) {
    controller->prewarm();
    clock.advanceSeconds(30);
    controller->prewarm();
    EXPECT_EQ(service->count(u"warmUp"_s), 0);
}

const QString couldNotUndo = u"Couldn't undo here. The original text is on the clipboard."_s;
const QString changedSince = u"The text changed since the rewrite. The original text is on the clipboard."_s;

// The undo, from the panel's button to what the pill says: "Undone" only when the original is
// back in the field, else the original on the clipboard with why. Each case rewrites "teh text"
// in a field holding more around it, then arranges the desktop before the undo.
TEST_F(TransformControllerTest, UndoChecksWhatItDid) {
    enum class Way { chord, replaced, pasted, none };
    struct Case {
        const char *name;
        std::function<void(SimApp &, SimField &, AppStore::Change &)> arrange;
        Way way;         // none: not undone
        QString message; // the problem shown when not undone
        QString fieldAfter;
        // set up before the transform: what the application does meanwhile
        std::function<void(SimApp &)> meanwhile = nullptr;
    };
    const QString before = u"Hi, teh text 😀 ok"_s;
    const QString after = u"Hi, The text. 😀 ok"_s;
    const std::vector<Case> cases{
        {"the application's undo", [](SimApp &, SimField &, AppStore::Change &) {}, Way::chord, {}, before},
        {"no undo in the field: replaced directly",
         [](SimApp &app, SimField &, AppStore::Change &) { app.reactsToUndo = false; },
         Way::replaced,
         {},
         before},
        {"no undo and no direct edits: selected and pasted over",
         [](SimApp &app, SimField &field, AppStore::Change &) {
             app.reactsToUndo = false;
             field.offersEditableText = false;
         },
         Way::pasted,
         {},
         before},
        {"nothing the field does takes",
         [](SimApp &app, SimField &field, AppStore::Change &) {
             app.reactsToUndo = false;
             field.acceptsWrites = false;
         },
         Way::none, couldNotUndo, after},
        {"the user typed after the rewrite",
         [](SimApp &, SimField &field, AppStore::Change &) { field.replaceSelection(u" more"_s); }, Way::none,
         changedSince, u"Hi, The text. more 😀 ok"_s},
        {"the user changed a word of the same length elsewhere",
         [](SimApp &, SimField &field, AppStore::Change &) {
             field.edit({field.value.size() - 2, 2}, u"no"_s);
         },
         Way::none, changedSince, u"Hi, The text. 😀 no"_s},
        {"the user typed on the moment the rewrite showed", [](SimApp &, SimField &, AppStore::Change &) {}, Way::none,
         changedSince, u"Hi, The text. 😀 no"_s,
         [](SimApp &app) {
             app.afterPaste = [](SimField &field) { field.edit({field.value.size() - 2, 2}, u"no"_s); };
         }},
        {"the focus comes back from the panel late",
         [this](SimApp &, SimField &, AppStore::Change &) {
             desktop.keyboardFocusAway = true;
             clock.schedule(Clock::seconds(0.5), [this] { desktop.keyboardFocusAway = false; });
         },
         Way::chord,
         {},
         before},
        {"the focus never comes back from the panel",
         [this](SimApp &, SimField &, AppStore::Change &) { desktop.keyboardFocusAway = true; }, Way::none,
         couldNotUndo, after},
        {"the application's undo shows in steps",
         [](SimApp &app, SimField &, AppStore::Change &) { app.undoStep = Clock::milliseconds(100); },
         Way::chord,
         {},
         before},
        {"the user replaced the rewrite",
         [](SimApp &, SimField &field, AppStore::Change &) {
             field.selection = {4, 9};
             field.replaceSelection(u"Some text"_s);
         },
         Way::none, changedSince, u"Hi, Some text 😀 ok"_s},
        {"the field no longer answers", [](SimApp &app, SimField &, AppStore::Change &) { app.responsive = false; },
         Way::none, couldNotUndo, after},
        {"a terminal refuses the chord", [](SimApp &app, SimField &, AppStore::Change &) { app.terminal = true; },
         Way::none, couldNotUndo, after},
        {"too old", [this](SimApp &, SimField &, AppStore::Change &) { clock.advanceSeconds(60); }, Way::none,
         couldNotUndo, after},
        {"another application in front", [this](SimApp &, SimField &, AppStore::Change &) { desktop.activate(editor); },
         Way::none, couldNotUndo, after},
        {"the application quit", [this](SimApp &app, SimField &, AppStore::Change &) { desktop.quit(app); }, Way::none,
         couldNotUndo, after},
        {"no application", [](SimApp &, SimField &, AppStore::Change &change) { change.appPID.reset(); }, Way::none,
         couldNotUndo, after},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimApp &app = desktop.launch(u"org.example.target"_s, u"Target"_s);
        SimField &field = app.focusField(SimField::withText(before));
        field.selection = {4, 8};
        if (c.meanwhile)
            c.meanwhile(app);
        std::optional<AppStore::Change> change = transformIn(app, u"The text."_s);
        ASSERT_TRUE(change);
        if (!c.meanwhile) {
            ASSERT_EQ(field.value, after);
        }
        const AppStore::Change made = *change;
        c.arrange(app, field, *change);
        changes.show(*change);
        indicator.calls.clear();
        desktop.write({PasteboardItem::text(u"before"_s)});
        const int undosBefore = app.undos;

        changes.undo(*change);
        EXPECT_FALSE(changes.isVisible());
        clock.advanceSeconds(0.149);
        EXPECT_TRUE(indicator.calls.isEmpty());
        advance(3.0);

        const Testing::RecordingIndicator::Call *shown = indicator.last(u"show"_s);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(field.value, c.fieldAfter);
        EXPECT_EQ(app.undos - undosBefore, c.way == Way::chord ? 1 : 0);
        EXPECT_EQ(field.directEdits, c.way == Way::replaced ? 2 : 0);
        EXPECT_EQ(app.pastedTexts.contains(u"teh text"_s), c.way == Way::pasted);
        if (c.way != Way::none) {
            EXPECT_EQ(shown->state, PillState::done(u"Undone"_s));
            EXPECT_EQ(shown->seconds, 1.2);
            EXPECT_EQ(store->lastChange(), std::nullopt);
            EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(u"before"_s)})
                << "the user's clipboard is back";
        } else {
            EXPECT_EQ(shown->state, PillState::problem(c.message));
            EXPECT_EQ(shown->seconds, 3.0);
            EXPECT_EQ(store->lastChange(), made) << "the change can still be looked at";
            EXPECT_EQ(desktop.items().value(0), PasteboardItem::text(u"teh text"_s));
        }
        if (app.isRunning())
            desktop.quit(app);
        desktop.keyboardFocusAway = false;
        store->setLastChange(std::nullopt);
        indicator.calls.clear();
    }
}

// A selection in one of our own windows (a Tavlo text box): read from the box, replaced in it and
// undone there, with no copy or paste chord and the user's clipboard never borrowed.
TEST_F(TransformControllerTest, ATransformInOurOwnWindowAndItsUndoStayInTheBox) {
    SimField &box = desktop.ownText().focusControl(SimField::withText(u"Hi, teh text ok"_s));
    box.selection = {4, 8};
    desktop.write({PasteboardItem::text(u"before"_s)});
    const std::int64_t clipboard = desktop.changeCount();
    const std::optional<AppStore::Change> change = transformIn(*editor, u"The text."_s);
    ASSERT_TRUE(change);
    EXPECT_EQ(box.value, u"Hi, The text. ok"_s);
    const Testing::RecordingIndicator::Call *done = indicator.last(u"show"_s);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->state, PillState::done(u"Done"_s, u"See changes"_s));
    EXPECT_TRUE(
        std::none_of(desktop.postedKeyEvents().cbegin(), desktop.postedKeyEvents().cend(),
                     [](const KeyEventPost &key) { return key.keyCode == KeyCodes::c || key.keyCode == KeyCodes::v; }));

    editor->reactsToUndo = false; // the undo chord reaches nothing here
    indicator.calls.clear();
    changes.undo(*change);
    advance(3.0);
    const Testing::RecordingIndicator::Call *shown = indicator.last(u"show"_s);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state, PillState::done(u"Undone"_s));
    EXPECT_EQ(box.value, u"Hi, teh text ok"_s);
    EXPECT_EQ(desktop.changeCount(), clipboard);
}

// The controller keeps where only its last change went: an older change shown in a panel left
// open is not undone in place, and the newer change stays.
TEST_F(TransformControllerTest, AnOlderChangeGoesToTheClipboard) {
    SimField &field = *editor->focusedField();
    field.value = u"teh text"_s;
    field.selection = {0, 8};
    const std::optional<AppStore::Change> older = transformIn(*editor, u"The text."_s);
    ASSERT_TRUE(older);
    field.selection = {0, field.value.size()};
    const std::optional<AppStore::Change> newer = transformIn(*editor, u"A text."_s);
    ASSERT_TRUE(newer);
    changes.undo(*older);
    advance(3.0);
    EXPECT_EQ(editor->undos, 0);
    EXPECT_EQ(field.value, u"A text."_s);
    EXPECT_EQ(store->lastChange(), newer);
    EXPECT_EQ(desktop.items().value(0), PasteboardItem::text(u"teh text"_s));
}

TEST_F(TransformControllerTest, CanUndo) {
    struct Case {
        const char *name;
        double age;
        bool withPID;
        bool quit;
        bool expected;
    };
    const Case cases[] = {
        {"59.9 s old", 59.9, true, false, true},
        {"60 s old", 60.0, true, false, false},
        {"no application", 1, false, false, false},
        {"the application quit", 1, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SimApp &app = desktop.launch(u"org.example.other"_s);
        AppStore::Change change = changeFromEditor(c.age);
        change.appPID = c.withPID ? std::optional<qint32>(app.pid()) : std::nullopt;
        if (c.quit)
            desktop.quit(app);
        EXPECT_EQ(changes.canUndo(change), c.expected);
    }
    controller.reset();
    EXPECT_FALSE(changes.canUndo(changeFromEditor(1)));
}

TEST_F(TransformControllerTest, ToggleChanges) {
    controller->toggleChanges();
    ASSERT_EQ(indicator.calls.size(), 1);
    EXPECT_EQ(indicator.calls.front().state,
              PillState::problem(u"No transform yet. Highlight text and press Alt+1."_s));
    EXPECT_EQ(indicator.calls.front().seconds, 2.0);
    EXPECT_TRUE(changes.calls.isEmpty());

    const AppStore::Change change = changeFromEditor(1);
    store->setLastChange(change);
    controller->toggleChanges();
    ASSERT_EQ(changes.calls.size(), 1);
    EXPECT_EQ(changes.calls.back().name, u"show"_s);
    EXPECT_EQ(changes.calls.back().change, change);

    controller->toggleChanges();
    EXPECT_EQ(changes.calls.back().name, u"close"_s);
    EXPECT_FALSE(changes.isVisible());
    EXPECT_EQ(indicator.calls.size(), 1);
}

TEST_F(TransformControllerTest, AltOTogglesThePanel) {
    controller->registerShortcuts(true);
    store->setLastChange(changeFromEditor(1));
    pressAlt(KeyCodes::o);
    EXPECT_TRUE(changes.isVisible());
    pressAlt(KeyCodes::o);
    EXPECT_FALSE(changes.isVisible());
}

TEST_F(TransformControllerTest, PanelSettingsAndAnchor) {
    QList<std::optional<QString>> edits;
    const QMetaObject::Connection connection =
        QObject::connect(&notifications, &Notifications::tavloEditTransform,
                         [&](const std::optional<QString> &id) { edits.append(id); });
    changes.configure(u"polish"_s);
    QObject::disconnect(connection);
    EXPECT_EQ(edits, QList<std::optional<QString>>{u"polish"_s});

    const QRectF notchFrame(800, 1040, 320, 40);
    const QRectF pill(900, 100, 120, 36);
    indicator.notchControls.openFrame = notchFrame;
    indicator.frame = pill;
    EXPECT_EQ(changes.anchor(), notchFrame);
    indicator.notchControls.openFrame.reset();
    EXPECT_EQ(changes.anchor(), pill);
    indicator.frame.reset();
    EXPECT_EQ(changes.anchor(), std::nullopt);

    indicator.frame = pill;
    controller.reset();
    EXPECT_EQ(changes.anchor(), std::nullopt);
}

// Gone before the undo's delay, or while it waits for the chord to show: nothing more happens.
TEST_F(TransformControllerTest, APendingUndoDiesWithTheController) {
    for (const double goneAfter : {0.0, 0.3}) {
        SCOPED_TRACE(goneAfter);
        makeController();
        editor->reactsToUndo = false;
        SimField &field = *editor->focusedField();
        field.value = u"teh text"_s;
        field.selection = {0, 8};
        const std::optional<AppStore::Change> change = transformIn(*editor, u"The text."_s);
        ASSERT_TRUE(change);
        indicator.calls.clear();
        changes.undo(*change);
        advance(goneAfter);
        controller.reset();
        advance(2);
        EXPECT_TRUE(indicator.calls.isEmpty());
        EXPECT_EQ(field.directEdits, 0);
        EXPECT_EQ(field.value, u"The text."_s);
        EXPECT_EQ(store->lastChange(), change);
    }
}

} // namespace

namespace {

struct RunCase {
    const char *name;
    bool trusted = true;
    QString selected;   // selected in the Editor; empty: nothing selected
    QString reply;      // the scripted rewrite; empty: the service is not asked
    QString logLine;    // the last line written; empty: none beyond "shortcut ... pressed"
    PillState pill;     // the last state shown
    double seconds = 0; // its hide time
    bool changed = false;
    QString fieldAfter;
    QString transformID = u"polish"_s;
    // done while the rewrite is held
    std::function<void()> duringRewrite = nullptr;
    // the frontmost application's name when the run finished
    QString app = u"Editor"_s;
    // done before the press
    std::function<void(SimField &)> beforeRun = nullptr;
};

} // namespace

// One run per case (Polish unless the case names another transform), from the press to the last
// state: what was logged and shown, whether the change and the history were kept and what the
// Editor's field holds afterwards.
TEST_F(TransformControllerTest, RunsOfASelection) {
    const QString longText = QStringList(1001, u"word"_s).join(u' ');
    // only reachable from the menu
    Transform shout = Transform::custom(u"Shout"_s);
    shout.instructions = u"Upper-case everything."_s;
    store->update(shout);
    const auto switchApplications = [this] {
        SimApp &other = desktop.launch(u"org.example.other"_s, u"Other"_s);
        other.focusField();
        desktop.activate(&other);
    };
    const std::vector<RunCase> cases{
        {"no accessibility",
         false,
         u"teh text here"_s,
         {},
         u"transform: no Accessibility"_s,
         PillState::problem(u"Allow Tavlo in Accessibility to use Transforms."_s),
         4.0,
         false,
         u"teh text here"_s},
        {"nothing selected",
         true,
         {},
         {},
         u"transform: no selected text found"_s,
         PillState::problem(u"Highlight some text first, then press Alt+1."_s),
         2.5,
         false,
         u"teh text here"_s},
        {"too long",
         true,
         longText,
         {},
         u"transform: That's 1001 words; transforms work on up to 1000."_s,
         PillState::problem(u"That's 1001 words; transforms work on up to 1000."_s),
         3.0,
         false,
         longText},
        {"unchanged", true, u"teh text here"_s, u"<text>teh text here</text>"_s,
         u"transform Polish: 1.25 s, 3 \u2192 3 words via accessibility in Editor"_s,
         PillState::done(u"No changes needed"_s), 1.5, false, u"teh text here"_s},
        {"empty reply", true, u"teh text here"_s, u"<text> </text>"_s,
         u"transform: "_s + Polish::emptyReplyDescription(), PillState::problem(Polish::emptyReplyDescription()), 3.0,
         false, u"teh text here"_s},
        {"inserted", true, u"teh text here"_s, u"The text."_s,
         u"transform Polish: 1.25 s, 3 \u2192 2 words via accessibility in Editor"_s,
         PillState::done(u"Done"_s, u"See changes"_s), 5.0, true, u"The text."_s},
        {"a transform without a shortcut, nothing selected",
         true,
         {},
         {},
         u"transform: no selected text found"_s,
         PillState::problem(u"Highlight some text first, then press the shortcut."_s),
         2.5,
         false,
         u"teh text here"_s,
         shout.id},
        {"another application in front when the rewrite came back", true, u"teh text here"_s, u"The text."_s,
         u"transform Polish: 1.25 s, 3 \u2192 2 words via accessibility in Other"_s,
         PillState::problem(TextInserter::switchedAppsReason), 4.0, true, u"teh text here"_s, u"polish"_s,
         switchApplications, u"Other"_s},
        {"the application doesn't answer in time",
         true,
         u"teh text here"_s,
         {},
         u"transform: Editor didn't answer the accessibility bus in time; nothing copied"_s,
         PillState::problem(u"Editor didn't answer in time. Nothing was changed: try again."_s),
         3.0,
         false,
         u"teh text here"_s,
         u"polish"_s,
         nullptr,
         u"Editor"_s,
         [](SimField &field) { field.unansweredAttributes.insert(AXName::selectedText); }},
    };
    int openedSettings = 0;
    QObject receiver;
    QObject::connect(&notifications, &Notifications::tavloOpenSettings, &receiver,
                     [&openedSettings] { ++openedSettings; });
    for (const RunCase &c : cases) {
        SCOPED_TRACE(c.name);
        openedSettings = 0;
        desktop.activate(editor);
        desktop.setAccessibilityTrusted(c.trusted);
        SimField &field = *editor->focusedField();
        field.value = c.selected.isEmpty() ? u"teh text here"_s : c.selected;
        field.selection = {0, c.selected.isEmpty() ? 0 : c.selected.size()};
        field.unansweredAttributes.clear();
        if (c.beforeRun)
            c.beforeRun(field);
        store->setLastChange(std::nullopt);
        const qsizetype historyBefore = store->history().size();
        const qsizetype callsBefore = service->calls.size();
        service->transformAnswers.push_back(Testing::Answer<QString>::with(c.reply).heldBack());
        indicator.calls.clear();
        newLogLines();

        controller->run(c.transformID);
        advance(1.25);
        if (c.duringRewrite)
            c.duringRewrite();
        service->release();
        advance(1.0);

        EXPECT_EQ(service->calls.size() - callsBefore, c.reply.isEmpty() ? 0 : 1);
        if (c.reply.isEmpty())
            service->transformAnswers.clear();
        const QStringList lines = newLogLines();
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_TRUE(lines.last().endsWith(c.logLine)) << lines.last().toStdString();
        const Testing::RecordingIndicator::Call *shown = indicator.last(u"show"_s);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->state, c.pill);
        EXPECT_EQ(shown->seconds, c.seconds);
        EXPECT_EQ(store->lastChange().has_value(), c.changed);
        EXPECT_EQ(store->history().size() - historyBefore, c.changed ? 1 : 0);
        EXPECT_EQ(field.value, c.fieldAfter);
        EXPECT_FALSE(controller->isBusy());
        // only the missing permission sends the user to the settings
        EXPECT_EQ(openedSettings, c.trusted ? 0 : 1);
        if (c.changed) {
            const AppStore::HistoryItem &item = store->history().first();
            EXPECT_EQ(item.kind, AppStore::HistoryItem::Kind::transform);
            EXPECT_EQ(item.original, c.selected);
            EXPECT_EQ(item.transform, u"Polish"_s);
            EXPECT_EQ(item.app, c.app);
            EXPECT_EQ(store->lastChange()->appPID, editor->pid());
            // only a text typed in place offers the changes; after a clipboard fallback the
            // reason stays readable
            const bool inserted = c.pill.kind() == PillState::Case::done;
            EXPECT_EQ(indicator.tapLast(), inserted);
            if (inserted) {
                ASSERT_FALSE(changes.calls.isEmpty());
                EXPECT_EQ(changes.calls.last().change, store->lastChange());
            } else {
                EXPECT_EQ(desktop.items().value(0), PasteboardItem::text(u"The text."_s));
            }
        }
    }
}

// A second press while a rewrite is held is refused; once it ends the next press runs.
TEST_F(TransformControllerTest, ABusyRunRefusesTheNextPress) {
    SimField &field = *editor->focusedField();
    field.value = u"teh text"_s;
    field.selection = {0, 8};
    service->transformAnswers.push_back(Testing::Answer<QString>::with(u"The text."_s).heldBack());
    controller->run(u"polish"_s);
    advance(0.5);
    newLogLines();
    controller->run(u"polish"_s);
    EXPECT_EQ(newLogLines(), QStringList{u"shortcut polish ignored (busy=true, canStart=true)"_s});
    service->release();
    advance(1.0);
    EXPECT_FALSE(controller->isBusy());
    EXPECT_EQ(field.value, u"The text."_s);

    newLogLines();
    controller->run(u"polish"_s);
    // nothing selected any more, as the field says: the run ends at once
    EXPECT_EQ(newLogLines(), (QStringList{u"shortcut Polish pressed"_s, u"transform: no selected text found"_s}));
    EXPECT_FALSE(controller->isBusy());
}

// A backend error goes to the indicator's failure and is not logged; a selection the Editor
// only gives through the copy chord is rewritten all the same and logged as read "via copy".
TEST_F(TransformControllerTest, BackendFailureAndTheCopyFallback) {
    SimField &field = *editor->focusedField();
    field.value = u"teh text"_s;
    field.selection = {0, 8};
    service->transformAnswers.push_back(Testing::Answer<QString>::failing(TavloService::ServiceError::signedOut()));
    controller->run(u"polish"_s);
    advance(1.0);
    EXPECT_EQ(newLogLines(), QStringList{u"shortcut Polish pressed"_s});
    const Testing::RecordingIndicator::Call *failure = indicator.last(u"showFailure"_s);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->what, u"Polish"_s);
    EXPECT_EQ(field.value, u"teh text"_s);
    EXPECT_FALSE(store->lastChange());
    EXPECT_FALSE(controller->isBusy());

    editor->exposure = SimApp::FocusExposure::never;
    service->transformAnswers.push_back(Testing::Answer<QString>::with(u"The text."_s));
    controller->run(u"polish"_s);
    advance(3.0);
    const QStringList lines = newLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line == u"transform Polish: 0.00 s, 2 \u2192 2 words via copy in Editor"_s;
    })) << lines.join(u'\n').toStdString();
    EXPECT_EQ(store->history().size(), 1);
}

// A terminal's highlight (xterm's is the primary selection) is rewritten all the same, but its
// output can't be replaced: the result goes where that terminal pastes from, with how to paste
// it, and the changes stay one tap away.
TEST_F(TransformControllerTest, ATerminalsHighlightIsRewrittenWhereTheTerminalPastesFrom) {
    SimApp &terminal = desktop.launch(u"org.example.xterm"_s, u"Terminal"_s);
    terminal.terminal = true;
    terminal.pastesPrimarySelection = true;
    terminal.exposure = SimApp::FocusExposure::never;
    desktop.activate(&terminal);
    desktop.primary().highlight(terminal.pid(), u"teh text\nhere"_s);
    service->transformAnswers.push_back(Testing::Answer<QString>::with(u"The text\nhere."_s));
    newLogLines();

    controller->run(u"polish"_s);
    advance(3.0);
    const QStringList lines = newLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &line) {
        return line.endsWith(u"words via primary in Terminal"_s);
    })) << lines.join(u'\n').toStdString();
    const Testing::RecordingIndicator::Call *shown = indicator.last(u"show"_s);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->state,
              PillState::notice(TextInserter::primaryTerminalReplaceReason, u"doc.on.doc"_s, u"See changes"_s));
    EXPECT_EQ(shown->seconds, 5.0);
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(u"The text\nhere."_s)});
    EXPECT_EQ(desktop.primary().items(), QList<PasteboardItem>{PasteboardItem::text(u"The text\nhere."_s)});
    EXPECT_TRUE(terminal.pastedTexts.isEmpty());
    ASSERT_TRUE(store->lastChange());
    EXPECT_EQ(store->lastChange()->original, u"teh text\nhere"_s);
    EXPECT_EQ(store->history().size(), 1);
    EXPECT_TRUE(indicator.tapLast());
    ASSERT_FALSE(changes.calls.isEmpty());
    EXPECT_EQ(changes.calls.last().change, store->lastChange());
}
