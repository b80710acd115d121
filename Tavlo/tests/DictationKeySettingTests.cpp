#include "Tavlo/Models/DictationKeySetting.h"

#include "Platform/DictationKey.h"
#include "Platform/KeyCodes.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Testing/TempHome.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint32_t controlR = 0xffe4, superR = 0xffec, altL = 0xffe9, f13 = 0xffca, letterA = 0x61, menu = 0xff67,
                        shiftL = 0xffe1, escape = 0xff1b;

using DictationKeySettingTest = Testing::TempHomeTest;

TEST_F(DictationKeySettingTest, AChosenKeyIsStoredInTavloConfAndComesBackOnTheNextStart) {
    {
        UserDefaults defaults;
        DictationKeySetting setting(defaults, std::nullopt);
        EXPECT_EQ(setting.keysym(), controlR);
        int changes = 0;
        QObject::connect(&setting, &DictationKeySetting::changed, [&] { ++changes; });
        EXPECT_EQ(setting.choose(superR), std::nullopt);
        EXPECT_EQ(setting.keysym(), superR);
        EXPECT_EQ(setting.keyName(), u"Right Super"_s);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(setting.choose(superR), std::nullopt); // the same key again: no change
        EXPECT_EQ(changes, 1);
    }
    QFile conf(home.configHome() + u"/Tavlo/Tavlo.conf"_s);
    ASSERT_TRUE(conf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(conf.readAll().contains("dictationKey=Super_R"));

    UserDefaults defaults;
    EXPECT_EQ(DictationKeySetting(defaults, std::nullopt).keysym(), superR);
}

TEST_F(DictationKeySettingTest, AStoredValueIsReadTolerantly) {
    const std::pair<QVariant, std::uint32_t> cases[] = {
        {QVariant(), controlR}, {u"Nonsense"_s, controlR}, {u"a"_s, controlR}, {u"Menu"_s, controlR},
        {u" Alt_L "_s, altL},   {u"F13"_s, f13},           {42, controlR},
    };
    for (const auto &[stored, expected] : cases) {
        SCOPED_TRACE(stored.toString().toStdString());
        UserDefaults defaults;
        if (stored.isValid())
            defaults.setValue(u"dictationKey"_s, stored);
        else
            defaults.remove(u"dictationKey"_s);
        EXPECT_EQ(DictationKeySetting(defaults, std::nullopt).keysym(), expected);
    }
}

TEST_F(DictationKeySettingTest, KeysThatDoSomethingAloneAreRefusedWithAReason) {
    UserDefaults defaults;
    DictationKeySetting setting(defaults, std::nullopt);
    ASSERT_EQ(setting.choose(altL), std::nullopt);
    const std::pair<std::uint32_t, QString> refused[] = {
        {letterA, u"A does something when pressed alone: choose Right Ctrl, Right Alt, Right Super, Left Ctrl, Left "
                  u"Alt, Left Super or F13-F24."_s},
        {menu, u"Menu does something when pressed alone: choose Right Ctrl, Right Alt, Right Super, Left Ctrl, Left "
               u"Alt, Left Super or F13-F24."_s},
        {shiftL, u"Left Shift does something when pressed alone: choose Right Ctrl, Right Alt, Right Super, Left Ctrl, "
                 u"Left Alt, Left Super or F13-F24."_s},
        {escape, u"Esc does something when pressed alone: choose Right Ctrl, Right Alt, Right Super, Left Ctrl, "
                 u"Left Alt, Left Super or F13-F24."_s},
    };
    for (const auto &[keysym, reason] : refused) {
        EXPECT_EQ(setting.choose(keysym), reason);
        EXPECT_EQ(setting.keysym(), altL);
    }
    EXPECT_EQ(defaults.value(u"dictationKey"_s).toString(), u"Alt_L"_s);
}

// The start says once which key plays fn and, where it isn't simply the stored choice, why.
TEST_F(DictationKeySettingTest, TheStartLineNamesTheKeyInEffectAndWhy) {
    const struct {
        const char *name;
        std::optional<QString> stored;
        std::optional<QString> environment;
        QString line;
    } cases[] = {
        {"NothingStored", std::nullopt, std::nullopt, u"dictation key: Control_R"_s},
        {"Stored", u"F13"_s, std::nullopt, u"dictation key: F13"_s},
        {"StoredKeyRefused", u"Shift_L"_s, std::nullopt,
         u"dictation key: Control_R (dictationKey=Shift_L in Tavlo.conf can't play fn)"_s},
        {"Environment", u"F13"_s, u"Alt_L"_s, u"dictation key: Alt_L (from TAVLO_FN_KEY)"_s},
        {"EnvironmentNamesNoKey", u"F13"_s, u"Nonsense"_s,
         u"dictation key: F13 (TAVLO_FN_KEY names no key: Nonsense)"_s},
        {"BothWrong", u"Shift_L"_s, u"Nonsense"_s,
         u"dictation key: Control_R (dictationKey=Shift_L in Tavlo.conf can't play fn; TAVLO_FN_KEY names no key: "
         u"Nonsense)"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UserDefaults defaults;
        if (c.stored)
            defaults.setValue(u"dictationKey"_s, *c.stored);
        else
            defaults.remove(u"dictationKey"_s);
        EXPECT_EQ(DictationKeySetting(defaults, c.environment).startLine(), c.line);
    }
}

TEST_F(DictationKeySettingTest, TheEnvironmentOverridesTheChoiceForOneRun) {
    UserDefaults defaults;
    defaults.setValue(u"dictationKey"_s, u"Alt_L"_s);
    DictationKeySetting setting(defaults, u"Super_R"_s);
    EXPECT_TRUE(setting.overridden());
    EXPECT_EQ(setting.keysym(), superR);
    int changes = 0;
    QObject::connect(&setting, &DictationKeySetting::changed, [&] { ++changes; });
    // the choice is kept for later runs, the variable's key stays in effect
    EXPECT_EQ(setting.choose(f13), std::nullopt);
    EXPECT_EQ(setting.keysym(), superR);
    EXPECT_EQ(setting.chosen(), f13);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(DictationKeySetting(defaults, std::nullopt).keysym(), f13);
    // a variable that names no key overrides nothing
    EXPECT_FALSE(DictationKeySetting(defaults, u"Nonsense"_s).overridden());
}

} // namespace
