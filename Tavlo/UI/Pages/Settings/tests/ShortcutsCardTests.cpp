#include "Tavlo/UI/Pages/Settings/ShortcutsCard.h"

#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"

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

    void setTransforms(const QList<Transform> &transforms, bool enabled = true) {
        AppStore::Settings settings = store->settings();
        settings.transforms = transforms;
        settings.transformsEnabled = enabled;
        store->setSettings(settings);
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

TEST_F(ShortcutsCardTest, ATransformNameShowsAsItIs) {
    setTransforms({custom(hostile(), Shortcut{122, Shortcut::control, u"F1"_s})});
    open();
    ASSERT_EQ(card().lines().size(), 5);
    EXPECT_EQ(card().lines()[3].title, hostile());
    EXPECT_TRUE(auditPlainText(card()));
}

} // namespace
