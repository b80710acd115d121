// A transform and its undo on the private desktop, against real GTK 3 and Qt fields and xterm:
// the controller on the X11 backend, the backend scripted, FakeUser at the keyboard.
#include "Tavlo/Controllers/TransformController.h"

#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/AppStore.h"
#include "Testing/App/RecordingViews.h"
#include "Testing/App/ScriptedService.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/TaskRunner.h"
#include "Testing/TempHome.h"

#include <QJsonObject>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

const QString couldNotUndo = u"Couldn't undo here. The original text is on the clipboard."_s;
const QString changedSince = u"The text changed since the rewrite. The original text is on the clipboard."_s;

// Around the selection, a character outside the BMP: GTK counts it as one, Qt as two.
const QString before = u"Hi \U0001F600 teh text ok"_s;
const QString rewritten = u"Hi \U0001F600 The text. ok"_s;
constexpr int selectionStart = 5, selectionEnd = 13; // in characters

class TransformUndoDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Testing::runTask(m_desktop->accessibility().checkTrusted(true)))
            << "the accessibility bus is not enabled";
        m_gtk = desktop().startGtkFields();
        ASSERT_TRUE(m_gtk) << desktop().lastError().toStdString();
        m_qt = desktop().startQtFields();
        ASSERT_TRUE(m_qt) << desktop().lastError().toStdString();
        m_store = std::make_unique<AppStore>(Clock::system());
        m_controller = std::make_unique<TransformController>(*m_store, m_indicator, m_changes, m_service, *m_desktop,
                                                             Clock::system(), m_notifications);
    }
    void TearDown() override {
        // a clipboard still lent to a paste comes back before the desktop goes
        processEventsUntil([] { return false; }, 800);
        m_controller.reset();
        m_store.reset();
        m_qt.reset();
        m_gtk.reset();
        X11BackendTest::TearDown();
    }

    std::optional<QString> valueOf(FieldsClient &client, const QString &field) {
        const std::optional<QJsonObject> dump = client.dump();
        if (!dump)
            return std::nullopt;
        return dump->value(field).toObject().value(u"value"_s).toString();
    }
    // The field holds `text` (read until it does, or for a while).
    bool holds(FieldsClient &client, const QString &field, const QString &text) {
        return processEventsUntil([&] { return valueOf(client, field) == text; }, 3000);
    }
    bool frontmost(std::int32_t pid) {
        return processEventsUntil([&] {
            const std::optional<RunningApplication> front = m_desktop->workspace().frontmostApplication();
            return front && front->pid == pid;
        });
    }
    // The latest state the pill was asked to show, once there is one after `since` calls.
    std::optional<PillState> shownAfter(qsizetype since) {
        processEventsUntil([&] { return m_indicator.calls.size() > since; }, 10000);
        const RecordingIndicator::Call *shown = m_indicator.last(u"show"_s);
        return shown && m_indicator.calls.size() > since ? shown->state : std::nullopt;
    }

    TempHome m_home;
    std::unique_ptr<FieldsClient> m_gtk;
    std::unique_ptr<FieldsClient> m_qt;
    std::unique_ptr<AppStore> m_store;
    RecordingIndicator m_indicator{Clock::system()};
    RecordingChangesPanel m_changes{Clock::system()};
    ScriptedService m_service{Clock::system()};
    Notifications m_notifications;
    std::unique_ptr<TransformController> m_controller;
};

} // namespace

// For each field: "teh text" rewritten to "The text." by Polish, then the changes panel's Undo.
// Either the field holds its text from before and the pill says "Undone", or the pill says why
// not and the clipboard holds the original.
TEST_F(TransformUndoDesktopTest, UndoPutsTheOriginalBackOrSaysWhereItIs) {
    constexpr FakeUser::Keysym keyX = 0x78;
    struct Case {
        const char *name;
        FieldsClient *client;
        QString field;
        bool typeInBetween;
        std::optional<QString> problem; // none: undone
    };
    const Case cases[] = {
        {"GTK 3 entry", m_gtk.get(), u"entry"_s, false, std::nullopt},
        {"GTK 3 text view", m_gtk.get(), u"text"_s, false, std::nullopt},
        {"Qt line edit", m_qt.get(), u"entry"_s, false, std::nullopt},
        {"Qt text edit", m_qt.get(), u"text"_s, false, std::nullopt},
        {"GTK 3 entry, typed into after the rewrite", m_gtk.get(), u"entry"_s, true, changedSince},
        {"Qt line edit, typed into after the rewrite", m_qt.get(), u"entry"_s, true, changedSince},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FieldsClient &client = *c.client;
        ASSERT_TRUE(client.set(c.field, before));
        ASSERT_TRUE(m_user->activate(client.window()));
        ASSERT_TRUE(client.focus(c.field));
        ASSERT_TRUE(client.select(c.field, selectionStart, selectionEnd));
        ASSERT_TRUE(frontmost(client.pid()));

        m_store->setLastChange(std::nullopt);
        m_service.transformAnswers.push_back(Answer<QString>::with(u"The text."_s));
        m_controller->run(u"polish"_s);
        ASSERT_TRUE(processEventsUntil([&] { return !m_controller->isBusy(); }, 10000));
        ASSERT_TRUE(m_store->lastChange()) << "the transform ran";
        ASSERT_TRUE(holds(client, c.field, rewritten)) << valueOf(client, c.field).value_or(u"?"_s).toStdString();
        QString expected = before;
        if (c.typeInBetween) {
            ASSERT_TRUE(m_user->tap(keyX));
            expected = u"Hi \U0001F600 The text.x ok"_s;
            ASSERT_TRUE(holds(client, c.field, expected));
        }

        const qsizetype shownBefore = m_indicator.calls.size();
        m_changes.undo(*m_store->lastChange());
        const std::optional<PillState> shown = shownAfter(shownBefore);
        ASSERT_TRUE(shown) << "the undo said nothing";
        if (!c.problem) {
            EXPECT_EQ(*shown, PillState::done(u"Undone"_s));
            EXPECT_TRUE(holds(client, c.field, expected)) << valueOf(client, c.field).value_or(u"?"_s).toStdString();
        } else {
            EXPECT_EQ(*shown, PillState::problem(*c.problem));
            EXPECT_EQ(valueOf(client, c.field), expected) << "the field is left alone";
            EXPECT_EQ(m_desktop->pasteboard().text(), u"teh text"_s);
        }
        processEventsUntil([] { return false; }, 700); // the paste's clipboard comes back
    }
}

// A terminal gets no undo chord and nothing else: the original goes to the clipboard.
TEST_F(TransformUndoDesktopTest, ATerminalIsNotUndoneInPlace) {
    std::unique_ptr<XtermClient> xterm = desktop().startXterm();
    ASSERT_TRUE(xterm) << desktop().lastError().toStdString();
    ASSERT_TRUE(m_user->activate(xterm->window()));
    ASSERT_TRUE(frontmost(xterm->pid()));
    AppStore::Change change{u"polish"_s, u"Polish"_s, u"teh text"_s, u"The text."_s, Clock::system().wallNow(),
                            xterm->pid()};
    m_store->setLastChange(change);
    const qsizetype shownBefore = m_indicator.calls.size();
    m_changes.undo(change);
    EXPECT_EQ(shownAfter(shownBefore), PillState::problem(couldNotUndo));
    EXPECT_EQ(m_desktop->pasteboard().text(), u"teh text"_s);
}
