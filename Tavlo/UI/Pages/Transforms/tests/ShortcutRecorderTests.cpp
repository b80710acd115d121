#include "Platform/Desktop.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Transforms/ShortcutRecorder.h"
#include "Testing/UI/UiFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// An editor in miniature: a field, a button, a window shortcut and an action, and the recorder,
// whose rule refuses Alt+O.
class ShortcutRecorderTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        window = std::make_unique<QWidget>();
        field = new TextField(window.get());
        field->setGeometry(20, 20, 200, TextField::height);
        button = new QPushButton(u"Other"_s, window.get());
        button->setGeometry(20, 60, 100, 28);
        auto *closing = new QShortcut(QKeySequence(u"Ctrl+W"_s), window.get());
        QObject::connect(closing, &QShortcut::activated, [this] { ++fired; });
        auto *quitting = new QAction(window.get());
        quitting->setShortcut(QKeySequence(u"Ctrl+Q"_s));
        window->addAction(quitting);
        QObject::connect(quitting, &QAction::triggered, [this] { ++fired; });
        makeRecorder(std::nullopt);
        show(*window, {360, 200});
        field->setFocus();
        settle();
    }

    void makeRecorder(std::optional<Shortcut> shortcut) {
        recorder = new ShortcutRecorder(
            std::move(shortcut),
            [](const Shortcut &candidate) -> std::optional<QString> {
                if (candidate == Shortcut::viewChanges())
                    return u"Used by View changes"_s;
                return std::nullopt;
            },
            ui, window.get());
        recorder->setGeometry(20, 100, 300, 80);
        recorder->show();
        changed = std::make_unique<QSignalSpy>(recorder, &ShortcutRecorder::shortcutChanged);
    }

    void clickRow() { QTest::mouseClick(recorder->row(), Qt::LeftButton, {}, recorder->row()->rect().center()); }

    // What the notification posted, in order.
    std::vector<bool> posted;
    QMetaObject::Connection watch = QObject::connect(&notifications, &Notifications::tavloShortcutRecording,
                                                     [this](bool recording) { posted.push_back(recording); });
    void TearDown() override {
        QObject::disconnect(watch);
        changed.reset();
        window.reset();
        UiFixture::TearDown();
    }

    std::unique_ptr<QWidget> window;
    TextField *field = nullptr;
    QPushButton *button = nullptr;
    ShortcutRecorder *recorder = nullptr;
    std::unique_ptr<QSignalSpy> changed;
    int fired = 0;
};

} // namespace

TEST_F(ShortcutRecorderTest, RecordsAltThreeAndAnnouncesEachTransitionOnce) {
    clickRow();
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(field, Qt::Key_3, Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    ASSERT_EQ(changed->size(), 1);
    EXPECT_EQ(recorder->shortcut(), (Shortcut{20, Shortcut::option, u"3"_s}));
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));
    recorder->stop(); // idle: nothing more
    EXPECT_EQ(posted.size(), 2u);
    EXPECT_TRUE(field->text().isEmpty());
}

TEST_F(ShortcutRecorderTest, SwallowsKeysAndShortcutsOnlyWhileRecording) {
    clickRow();
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Escape);
    clickRow();
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    clickRow();
    QTest::keyClicks(field, u"ab"_s);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(recorder->shortcut(), (Shortcut{12, Shortcut::control, u"Q"_s}));
    EXPECT_EQ(recorder->message(), RecorderMachine::includeModifierMessage());
    EXPECT_TRUE(recorder->isRecording());

    recorder->stop();
    QTest::keyClicks(field, u"ab"_s);
    EXPECT_EQ(field->text(), u"ab"_s);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(fired, 1);
}

TEST_F(ShortcutRecorderTest, DestroyedWhileRecordingResumesAndLetsKeysThrough) {
    clickRow();
    delete recorder;
    recorder = nullptr;
    changed.reset();
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));
    QTest::keyClicks(field, u"x"_s);
    EXPECT_EQ(field->text(), u"x"_s);
}

TEST_F(ShortcutRecorderTest, HidingStopsRecording) {
    clickRow();
    window->hide();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(posted, (std::vector<bool>{true, false}));
}

TEST_F(ShortcutRecorderTest, AMessageOutlivesEscapeUntilTheNextStart) {
    clickRow();
    QTest::keyClick(field, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(recorder->message(), u"Used by View changes"_s);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(changed->size(), 0);
    QTest::keyClick(field, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->message(), u"Used by View changes"_s);
    EXPECT_EQ(recorder->shortcut(), std::nullopt);
    recorder->start();
    EXPECT_EQ(recorder->message(), std::nullopt);
}

TEST_F(ShortcutRecorderTest, DeleteClearsAndAClickElsewhereKeepsRecording) {
    recorder->setShortcut(Shortcut{20, Shortcut::option, u"3"_s});
    EXPECT_EQ(changed->size(), 0); // setting is silent
    clickRow();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(field, Qt::LeftButton);
    EXPECT_TRUE(recorder->isRecording());
    QTest::keyClick(field, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(recorder->shortcut(), std::nullopt);
    ASSERT_EQ(changed->size(), 1);
    EXPECT_EQ(changed->at(0).at(0).value<std::optional<Shortcut>>(), std::nullopt);
    // With Super it is a shortcut like any other.
    clickRow();
    QTest::keyClick(field, Qt::Key_Backspace, Qt::MetaModifier);
    EXPECT_EQ(recorder->shortcut(), (Shortcut{51, Shortcut::command, u"?"_s}));
    // A second click on the row stops.
    clickRow();
    clickRow();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(posted, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(ShortcutRecorderTest, LooksRecordingWithKeysAndEmpty) {
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    const auto accept = [](const Shortcut &) -> std::optional<QString> { return std::nullopt; };
    auto *recording = new ShortcutRecorder(std::nullopt, accept, ui);
    auto *keys = new ShortcutRecorder(Shortcut{20, Shortcut::option | Shortcut::shift, u"3"_s}, accept, ui);
    auto *empty = new ShortcutRecorder(std::nullopt, accept, ui);
    for (ShortcutRecorder *r : {recording, keys, empty})
        layout->addWidget(r);
    show(column, {300, 170});
    recording->start();
    settle();
    expectGolden(render(column), u"shortcut-recorder"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(column), u"shortcut-recorder-dark"_s);
    recording->stop();
}

namespace {

// A keyboard whose layout answers from a table.
class LayoutKeyboard final : public InputEvents {
public:
    std::map<std::uint16_t, QString> characters;

    std::unique_ptr<EventTap> createListenTap(InputEventMask, Handler) override { return nullptr; }
    bool postEditChord(EditAction) override { return false; }
    ModifierFlags heldModifierFlags() const override { return 0; }
    std::optional<QString> keyCharacter(std::uint16_t keyCode) const override {
        const auto it = characters.find(keyCode);
        return it == characters.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

} // namespace

TEST(ShortcutRecorderLabel, TheKeysCharacterInTheLayoutElseItsQtKey) {
    LayoutKeyboard keyboard;
    keyboard.characters = {{16, u"z"_s}, {41, u"ö"_s}, {27, u"ß"_s}};
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        std::uint16_t keyCode;
        QString label;
    };
    for (const Case &c : {
             Case{Qt::Key_Y, Qt::AltModifier, 16, u"Z"_s}, // the German layout's Z at the Y position
             Case{Qt::Key_Semicolon, Qt::ControlModifier, 41, u"Ö"_s},
             Case{Qt::Key_Minus, Qt::AltModifier, 27, u"SS"_s}, // upper-cased by Unicode's rules
             Case{Qt::Key_Equal, Qt::AltModifier, 24, u"="_s},  // a dead key there: the Qt key's character
             Case{Qt::Key_F5, Qt::ControlModifier, 96, u"?"_s}, // neither (the recorder shows its fixed label)
         }) {
        SCOPED_TRACE(c.label.toStdString());
        const QKeyEvent event(QEvent::KeyPress, c.qtKey, c.modifiers);
        const std::optional<KeyPress> press = ShortcutRecorder::keyPress(event, keyboard);
        ASSERT_TRUE(press.has_value());
        EXPECT_EQ(press->keyCode, c.keyCode);
        EXPECT_EQ(press->label, c.label);
    }
}
