// Text into our own windows on the private desktop with the X11 backend: the dictation goes
// straight into the focused Tavlo box while our own X connection owns the clipboard (a paste
// chord there once left Qt's clipboard waiting on ourselves), and only where the X input focus
// really is in our window.
#include "Tavlo/UI/Shell/WidgetTextFocus.h"

#include "Platform/OwnTextInput.h"
#include "Platform/TextInserter.h"
#include "Platform/X11/X11Desktop.h"
#include "Platform/X11/tests/X11TestSupport.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Testing/Desktop/FakeUser.h"
#include "Testing/TaskRunner.h"

#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>

using namespace Testing;
using namespace Qt::StringLiterals;

namespace {

class OwnWindowDesktopTest : public X11BackendTest {
protected:
    void SetUp() override {
        X11BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // as for a user whose desktop is set up: the paste chord would be allowed
        ASSERT_TRUE(Testing::runTask(m_desktop->accessibility().checkTrusted(true)))
            << "the accessibility bus is not enabled";
        m_ownText = std::make_unique<WidgetTextFocus>(*m_desktop);
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(u"Tavlo"_s);
        auto *column = new QVBoxLayout(m_window.get());
        m_box = new PlaceholderTextEdit(m_window.get());
        m_box->setPlaceholder(u"Say something"_s);
        m_field = new TextField(m_window.get());
        column->addWidget(m_box);
        column->addWidget(m_field);
        m_window->resize(420, 260);
        m_window->show();
        ASSERT_TRUE(
            processEventsUntil([&] { return m_window->windowHandle() && m_window->windowHandle()->isExposed(); }));
    }
    void TearDown() override {
        m_window.reset();
        m_ownText.reset();
        X11BackendTest::TearDown();
    }

    std::uint64_t windowId() const { return m_window->winId(); }
    // The display has the keyboard focus in our window, and Qt has heard of it.
    bool focusedHere() {
        return processEventsUntil([&] {
            return m_desktop->workspace().focusedWindowAmong({windowId()}) == windowId() &&
                   QGuiApplication::focusWindow() == m_window->windowHandle();
        });
    }
    // Our own X connection owns the clipboard, as after a dictation that left its text there.
    void ownTheClipboard() {
        Pasteboard &pasteboard = m_desktop->pasteboard();
        TextInserter::copy(pasteboard, u"earlier"_s);
        ASSERT_TRUE(Testing::runTask(pasteboard.landed(pasteboard.changeCount())));
    }

    std::unique_ptr<WidgetTextFocus> m_ownText;
    std::unique_ptr<QWidget> m_window;
    PlaceholderTextEdit *m_box = nullptr;
    TextField *m_field = nullptr;
};

} // namespace

TEST_F(OwnWindowDesktopTest, ADictationLandsExactlyInTheFocusedTavloBox) {
    ownTheClipboard();
    ASSERT_TRUE(m_user->activate(std::uint32_t(windowId())));
    struct Case {
        const char *name;
        QWidget *control;
        QString before;
        bool replacing;
        QString text;
        QString expected;
    };
    const Case cases[] = {
        {"a dictation into the empty box", m_box, QString(), false, u"Let's meet Wednesday at 3."_s,
         u"Let's meet Wednesday at 3."_s},
        {"a dictation after a word", m_box, u"Dear Sam,\nthanks"_s, false, u"for the notes \U0001F600"_s,
         u"Dear Sam,\nthanks for the notes \U0001F600"_s},
        {"a dictation into a one-line field", m_field, u"my cue"_s, false, u"two\nlines"_s, u"my cue two lines"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (auto *box = qobject_cast<QPlainTextEdit *>(c.control)) {
            box->setPlainText(c.before);
            box->moveCursor(QTextCursor::End);
        } else {
            m_field->setText(c.before);
        }
        c.control->setFocus();
        ASSERT_TRUE(focusedHere());
        const TextInserter::Outcome outcome = Testing::runTask(
            TextInserter::insert(*m_desktop, Clock::system(), c.text, std::nullopt, std::nullopt, c.replacing));
        EXPECT_EQ(outcome, TextInserter::Outcome::inserted()) << TextInserter::toString(outcome).toStdString();
        const QString shown = c.control == m_box ? m_box->toPlainText() : m_field->text();
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(m_desktop->pasteboard().text(), u"earlier"_s) << "the clipboard was never borrowed";
    }
}

TEST_F(OwnWindowDesktopTest, ATransformOfTextSelectedInTheBoxReplacesItExactly) {
    ownTheClipboard();
    ASSERT_TRUE(m_user->activate(std::uint32_t(windowId())));
    m_box->setPlainText(u"Hi teh text ok"_s);
    QTextCursor cursor = m_box->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(11, QTextCursor::KeepAnchor);
    m_box->setTextCursor(cursor);
    m_box->setFocus();
    ASSERT_TRUE(focusedHere());

    const std::optional<SelectionReader::Selection> selection =
        Testing::runTask(SelectionReader::read(*m_desktop, Clock::system()));
    ASSERT_TRUE(selection);
    EXPECT_EQ(selection->text, u"teh text"_s);
    EXPECT_EQ(selection->method, SelectionReader::ownWindowMethod);
    const TextInserter::Outcome outcome = Testing::runTask(
        TextInserter::insert(*m_desktop, Clock::system(), u"The text."_s, selection->field, selection->appPID, true));
    EXPECT_EQ(outcome, TextInserter::Outcome::inserted()) << TextInserter::toString(outcome).toStdString();
    EXPECT_EQ(m_box->toPlainText(), u"Hi The text. ok"_s);
    EXPECT_EQ(m_desktop->pasteboard().text(), u"earlier"_s);
}

// The display's input focus decides, not the window Qt last knew as active: with another
// program's window focused, text for it never goes into our box.
TEST_F(OwnWindowDesktopTest, WithAnotherProgramFocusedOurBoxIsNotTheTarget) {
    ASSERT_TRUE(m_user->activate(std::uint32_t(windowId())));
    m_box->setFocus();
    ASSERT_TRUE(focusedHere());
    ASSERT_TRUE(m_ownText->focus().has_value());

    const std::unique_ptr<FieldsClient> other = desktop().startGtkFields();
    ASSERT_TRUE(other) << desktop().lastError().toStdString();
    ASSERT_TRUE(m_user->activate(other->window()));
    ASSERT_TRUE(processEventsUntil(
        [&] { return m_desktop->workspace().focusedWindowAmong({windowId()}) == std::optional<std::uint64_t>(0); }));
    EXPECT_FALSE(m_ownText->focus().has_value());
    EXPECT_FALSE(OwnTextInput::insert(*m_desktop, u"x"_s, std::nullopt, false).has_value());
    EXPECT_TRUE(m_box->toPlainText().isEmpty());
}

// After a dictation into another program our backend holds the clipboard (it gave the user's
// contents back itself): the user's own paste key in our box takes them from it, in both kinds of
// box (Qt alone would wait on ourselves for its whole time-out and paste nothing).
TEST_F(OwnWindowDesktopTest, TheUsersPasteInOurBoxTakesWhatOurBackendHoldsOnTheClipboard) {
    ownTheClipboard();
    ASSERT_TRUE(m_user->activate(std::uint32_t(windowId())));
    constexpr FakeUser::Keysym controlL = 0xffe3, keyV = 0x76;
    for (QWidget *control : {static_cast<QWidget *>(m_box), static_cast<QWidget *>(m_field)}) {
        SCOPED_TRACE(control->metaObject()->className());
        control->setFocus();
        ASSERT_TRUE(focusedHere());
        ASSERT_TRUE(m_user->chord({controlL}, keyV));
        const auto shown = [&] { return control == m_box ? m_box->toPlainText() : m_field->text(); };
        EXPECT_TRUE(processEventsUntil([&] { return shown() == u"earlier"_s; })) << shown().toStdString();
    }

    // another program's copy is Qt's to paste, as ever
    const std::unique_ptr<FieldsClient> other = desktop().startGtkFields();
    ASSERT_TRUE(other) << desktop().lastError().toStdString();
    ASSERT_TRUE(other->copy({{u"UTF8_STRING"_s, "theirs"}, {u"text/plain;charset=utf-8"_s, "theirs"}}));
    ASSERT_TRUE(processEventsUntil([&] { return m_desktop->pasteboard().items().isEmpty(); }));
    ASSERT_TRUE(m_user->activate(std::uint32_t(windowId())));
    m_box->clear();
    m_box->setFocus();
    ASSERT_TRUE(focusedHere());
    ASSERT_TRUE(m_user->chord({controlL}, keyV));
    EXPECT_TRUE(processEventsUntil([&] { return m_box->toPlainText() == u"theirs"_s; }))
        << m_box->toPlainText().toStdString();
}
