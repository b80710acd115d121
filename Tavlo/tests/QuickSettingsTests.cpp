#include "Tavlo/Models/QuickSettings.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;
using Settings = AppStore::Settings;

struct NoteCase {
    const char *name;
    bool zorozodizez;
    bool translit;
    QString writeIn;
    std::optional<QString> note;
};
void PrintTo(const NoteCase &c, std::ostream *os) { *os << c.name; }

class LanguageNote : public ::testing::TestWithParam<NoteCase> {};

// Written out code point by code point so the test doesn't share a literal with the code.
const QString kannadaExample = [] {
    const char32_t points[] = {0x0CAE, 0x0CA8, 0x0CC6, 0x0C97, 0x0CC6, U' ', 0x0CAC, 0x0CBE, U' ', 0x2192, U' '};
    return QString::fromUcs4(points, std::size(points)) + u"Manege baa"_s;
}();

TEST_P(LanguageNote, FollowsTheModeThatWins) {
    Settings settings;
    settings.zorozodizez = GetParam().zorozodizez;
    settings.translit = GetParam().translit;
    settings.writeIn = GetParam().writeIn;
    EXPECT_EQ(QuickSettings::languageNote(settings), GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LanguageNote,
    ::testing::Values(NoteCase{"translitAlone", false, true, u"Spanish"_s, kannadaExample},
                      NoteCase{"translitWinsOverTranslate", true, true, u"Spanish"_s, kannadaExample},
                      NoteCase{"translate", true, false, u"Spanish"_s, u"into Spanish"_s},
                      // the name as the user typed it, not resolved to a language
                      NoteCase{"translateKeepsTheStoredName", true, false, u"  klingon "_s, u"into   klingon "_s},
                      NoteCase{"off", false, false, u"Spanish"_s, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(QuickSettingsTexts, ToneCaptionNamesTheApplicationWhenThereIsOne) {
    EXPECT_EQ(QuickSettings::toneCaption(u"Thunderbird"_s), u"Tone in Thunderbird"_s);
    EXPECT_EQ(QuickSettings::toneCaption(u"<b>x</b>"_s), u"Tone in <b>x</b>"_s);
    EXPECT_EQ(QuickSettings::toneCaption(std::nullopt), u"Tone"_s);
    EXPECT_EQ(QuickSettings::toneCaption(QString()), u"Tone"_s);
}

TEST(QuickSettingsTexts, EveryContextAndToneHasItsName) {
    const std::pair<StyleContext, QString> contexts[] = {{StyleContext::personal, u"Personal messages"_s},
                                                         {StyleContext::work, u"Work messages"_s},
                                                         {StyleContext::email, u"Email"_s},
                                                         {StyleContext::other, u"Other apps"_s}};
    for (const auto &[context, note] : contexts)
        EXPECT_EQ(QuickSettings::contextNote(context), note) << toString(context).toStdString();

    const std::pair<WritingTone, QString> tones[] = {{WritingTone::formal, u"Formal"_s},
                                                     {WritingTone::casual, u"Casual"_s},
                                                     {WritingTone::veryCasual, u"Very casual"_s},
                                                     {WritingTone::excited, u"Excited"_s}};
    for (const auto &[tone, title] : tones)
        EXPECT_EQ(QuickSettings::toneTitle(tone), title) << toString(tone).toStdString();
}

TEST(QuickSettingsChoosingTone, WritesOnlyTheContextsEntry) {
    Settings before;
    before.tones = {{u"personal"_s, WritingTone::veryCasual},
                    {u"work"_s, WritingTone::excited},
                    {u"email"_s, WritingTone::formal},
                    // a key that is no context is kept as it was
                    {u"legacy"_s, WritingTone::casual}};
    before.writeIn = u"Spanish"_s;

    const Settings after = QuickSettings::choosingTone(before, StyleContext::email, WritingTone::casual);

    Settings expected = before;
    expected.tones[u"email"_s] = WritingTone::casual;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(after.tone(StyleContext::email), WritingTone::casual);
}

TEST(QuickSettingsChoosingTone, AddsAnEntryForAContextThatHadNone) {
    Settings before;
    before.tones.clear();
    const Settings after = QuickSettings::choosingTone(before, StyleContext::other, WritingTone::excited);
    EXPECT_EQ(after.tones, (QMap<QString, WritingTone>{{u"other"_s, WritingTone::excited}}));
}

} // namespace
