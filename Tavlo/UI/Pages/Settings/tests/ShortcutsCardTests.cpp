#include "Tavlo/UI/Pages/Settings/ShortcutsCard.h"

#include "Tavlo/Models/DictationKeySetting.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Pages/Settings/DictationKeyRecorder.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"

#include <QFile>
#include <QKeyEvent>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace Qt::StringLiterals;

using Line = ShortcutsCard::Line;

class ShortcutsCardTest : public SettingsTesting::SettingsPageTest {
protected:
    ShortcutsCard &card() { return *view->shortcutsCard(); }

    Transform custom(const QString &name, std::optional<Shortcut> shortcut) {
        Transform made;
        made.id = u"custom-"_s + QString::number(++m_made);
        made.kind = Transform::Kind::custom;
        made.name = name;
        made.shortcut = std::move(shortcut);
        return made;
    }

    void setTransforms(const QList<Transform> &list, bool enabled = true) {
        AppStore::Settings stored = store->settings();
        stored.transforms = list;
        stored.transformsEnabled = enabled;
        store->setSettings(stored);
    }

    static QList<Line> fixedAround(const QList<Line> &transforms) {
        QList<Line> out{{u"Dictate"_s, {u"Right Ctrl"_s}},
                        {u"Hands-free"_s, {u"Right Ctrl"_s, u"Right Ctrl"_s}},
                        {u"Cancel"_s, {u"Esc"_s}}};
        out += transforms;
        out.append({u"See changes"_s, {u"Alt"_s, u"O"_s}});
        return out;
    }

private:
    int m_made = 0;
};

constexpr std::uint32_t controlR = 0xffe4, superR = 0xffec, altL = 0xffe9, letterA = 0x61, menu = 0xff67,
                        shiftL = 0xffe1, escapeKey = 0xff1b;

// The card on the X11 desktop: the Dictate row records the key into a Tavlo.conf of its own, and
// the key's name follows the setting as the application wires it.
class DictationKeyRecorderTest : public ShortcutsCardTest {
protected:
    void useSetting(std::optional<QString> environment = std::nullopt) {
        conf = std::make_unique<QSettings>(path(), QSettings::IniFormat);
        setting = std::make_unique<DictationKeySetting>(*conf, std::move(environment));
        ui.dictationKey = setting.get();
        ui.fnKey = setting->keyName();
        QObject::connect(setting.get(), &DictationKeySetting::changed, [this] { ui.fnKey = setting->keyName(); });
        setTransforms({});
        open();
    }

    QString path() const { return dir.filePath(u"Tavlo.conf"_s); }
    DictationKeyRecorder &recorder() { return *card().dictationKeyRecorder(); }
    QStringList dictateCaps() { return card().lines().value(0).caps; }

    void clickRecorder() { QTest::mouseClick(recorder().row(), Qt::LeftButton); }

    // A key as X delivers it: the keysym tells the left and right modifiers apart.
    void press(std::uint32_t keysym, int qtKey) {
        QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier, 0, keysym, 0);
        QApplication::sendEvent(view.get(), &event);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> conf;
    std::unique_ptr<DictationKeySetting> setting;
};

TEST_F(ShortcutsCardTest, ListsTheDictationKeysAndEveryTransformWithAShortcut) {
    ui.fnKey = u"Right Ctrl"_s;
    const Shortcut f1{122, Shortcut::control | Shortcut::shift, u"F1"_s};
    const Transform mine = custom(u"Shout"_s, std::nullopt);
    setTransforms({Transform::polish(), mine});
    open();
    EXPECT_EQ(card().lines(), fixedAround({{Transform::polish().name, {u"Alt"_s, u"1"_s}}}));
    EXPECT_EQ(card().transformRow(mine.id), nullptr);

    SettingRow *polishRow = card().transformRow(Transform::polish().id);
    Transform given = mine;
    given.shortcut = f1;
    setTransforms({Transform::polish(), given}, false); // listed also while transforms are off
    EXPECT_EQ(card().lines(), fixedAround({{Transform::polish().name, {u"Alt"_s, u"1"_s}},
                                           {u"Shout"_s, {u"Ctrl"_s, u"Shift"_s, u"F1"_s}}}));
    EXPECT_EQ(card().transformRow(Transform::polish().id), polishRow); // kept by id

    Transform renamed = given;
    renamed.name = u"Whisper"_s;
    setTransforms({renamed, Transform::polish()});
    EXPECT_EQ(card().lines(), fixedAround({{u"Whisper"_s, {u"Ctrl"_s, u"Shift"_s, u"F1"_s}},
                                           {Transform::polish().name, {u"Alt"_s, u"1"_s}}}));
    EXPECT_EQ(card().transformRow(Transform::polish().id), polishRow);
}

TEST_F(ShortcutsCardTest, TheDictationKeysCapsFollowAChangeOfTheKeyAtOnce) {
    ui.fnKey = u"Left Alt"_s;
    setTransforms({});
    open();
    ui.fnKey = u"Right Ctrl"_s;
    EXPECT_EQ(card().lines(), fixedAround({}));
}

TEST_F(DictationKeyRecorderTest, ARecordedKeyIsStoredTakesEffectAndRenamesTheCapsAtOnce) {
    useSetting();
    ASSERT_EQ(dictateCaps(), QStringList{u"Right Ctrl"_s});
    QSignalSpy paused(&notifications, &Notifications::tavloShortcutRecording);
    clickRecorder();
    EXPECT_TRUE(recorder().isRecording());
    EXPECT_FALSE(recorder().caps()->isVisibleTo(&recorder()));

    press(superR, Qt::Key_Super_R);
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(setting->keysym(), superR);
    EXPECT_EQ(card().lines()[0], (Line{u"Dictate"_s, {u"Right Super"_s}}));
    EXPECT_EQ(card().lines()[1], (Line{u"Hands-free"_s, {u"Right Super"_s, u"Right Super"_s}}));
    EXPECT_EQ(card().dictationKeyLine(), std::nullopt);
    ASSERT_EQ(paused.size(), 2); // the global shortcuts paused while recording, and back after
    EXPECT_EQ(paused[0][0], true);
    EXPECT_EQ(paused[1][0], false);

    conf.reset(); // the next start reads it back
    QSettings reread(path(), QSettings::IniFormat);
    EXPECT_EQ(reread.value(u"dictationKey"_s).toString(), u"Super_R"_s);
    EXPECT_EQ(DictationKeySetting(reread, std::nullopt).keysym(), superR);
}

TEST_F(DictationKeyRecorderTest, AKeyThatDoesSomethingAloneIsRefusedAndTheRecordingGoesOn) {
    const struct {
        std::uint32_t keysym;
        int qtKey;
        QString name;
    } refused[] = {
        {letterA, Qt::Key_A, u"A"_s}, {menu, Qt::Key_Menu, u"Menu"_s}, {shiftL, Qt::Key_Shift, u"Left Shift"_s}};
    useSetting();
    clickRecorder();
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name.toStdString());
        press(c.keysym, c.qtKey);
        EXPECT_TRUE(recorder().isRecording());
        EXPECT_EQ(card().dictationKeyLine(), c.name +
                                                 u" does something when pressed alone: choose Right Ctrl, Right "
                                                 u"Alt, Right Super, Left Ctrl, Left Alt, Left Super or F13-F24."_s);
        EXPECT_EQ(setting->keysym(), controlR);
        EXPECT_EQ(dictateCaps(), QStringList{u"Right Ctrl"_s});
    }
    EXPECT_FALSE(QFile::exists(path())); // nothing stored

    press(altL, Qt::Key_Alt); // an allowed key after a refusal is taken, and the reason goes
    EXPECT_FALSE(recorder().isRecording());
    EXPECT_EQ(setting->keysym(), altL);
    EXPECT_EQ(card().dictationKeyLine(), std::nullopt);
}

TEST_F(DictationKeyRecorderTest, EscapeOrASecondClickCancelsTheRecording) {
    useSetting();
    clickRecorder();
    press(escapeKey, Qt::Key_Escape);
    EXPECT_FALSE(recorder().isRecording());
    clickRecorder();
    EXPECT_TRUE(recorder().isRecording());
    clickRecorder();
    EXPECT_FALSE(recorder().isRecording());
    press(superR, Qt::Key_Super_R); // not recording: the key changes nothing
    EXPECT_EQ(setting->keysym(), controlR);
    EXPECT_EQ(dictateCaps(), QStringList{u"Right Ctrl"_s});
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(DictationKeyRecorderTest, TheRowSaysWhenTheEnvironmentOverridesTheKey) {
    useSetting(u"Super_R"_s);
    EXPECT_EQ(dictateCaps(), QStringList{u"Right Super"_s});
    EXPECT_EQ(card().dictationKeyLine(), u"Overridden by TAVLO_FN_KEY for this run; Right Ctrl applies without it."_s);

    clickRecorder();
    press(altL, Qt::Key_Alt); // stored for the runs without the override; this one keeps its key
    EXPECT_EQ(setting->keysym(), superR);
    EXPECT_EQ(setting->chosen(), altL);
    EXPECT_EQ(dictateCaps(), QStringList{u"Right Super"_s});
    EXPECT_EQ(card().dictationKeyLine(), u"Overridden by TAVLO_FN_KEY for this run; Left Alt applies without it."_s);
}

TEST_F(DictationKeyRecorderTest, TheCardLooksRightWithARecordedKeyAndWithARefusal) {
    useSetting();
    clickRecorder();
    press(superR, Qt::Key_Super_R);
    settle();
    expectGroupsInBothAppearances(view->shortcutsSlot(), view->shortcutsSlot(), u"settings-shortcuts-recorded-key"_s);

    clickRecorder();
    press(menu, Qt::Key_Menu);
    settle();
    expectGroupsInBothAppearances(view->shortcutsSlot(), view->shortcutsSlot(), u"settings-shortcuts-refused-key"_s);
}

TEST_F(ShortcutsCardTest, ATransformNameShowsAsItIs) {
    setTransforms({custom(hostile(), Shortcut{122, Shortcut::control, u"F1"_s})});
    open();
    ASSERT_EQ(card().lines().size(), 5);
    EXPECT_EQ(card().lines()[3].title, hostile());
    EXPECT_TRUE(auditPlainText(card()));
}

} // namespace
