#include "TransformKit/Language.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

TEST(LanguageTable, HoldsThe32LanguagesEnglishFirst) {
    const QList<Language> &all = Language::all();
    ASSERT_EQ(all.size(), 32);
    EXPECT_EQ(Language::english(), all.first());
    EXPECT_EQ(Language::english().code, q("en"));
    EXPECT_EQ(all.last().name, q("Sinhala"));
    QSet<QString> codes;
    for (const Language &language : all) {
        EXPECT_EQ(language.id(), language.code);
        EXPECT_EQ(language.code.size(), 2) << language.name.toStdString();
        codes.insert(language.code);
    }
    EXPECT_EQ(codes.size(), 32);
}

TEST(LanguageTable, LabelShowsTheNativeNameWhenItDiffers) {
    EXPECT_EQ(Language::english().label(), q("English"));
    EXPECT_EQ(Language::match(q("es"))->label(), q("Spanish \u00B7 Espa\u00F1ol"));
    EXPECT_EQ(Language::match(q("hi"))->label(), q("Hindi \u00B7 हिन्दी"));
}

TEST(LanguageTable, EqualityAndHashCoverAllFields) {
    Language german = *Language::match(q("de"));
    Language other = german;
    EXPECT_EQ(qHash(german), qHash(other));
    other.aliases.append(q("deutsh"));
    EXPECT_NE(german, other);
    EXPECT_NE(qHash(german), qHash(other));
}

struct MatchCase {
    const char *input;
    const char *code; // nullptr: no match
};

void PrintTo(const MatchCase &c, std::ostream *os) { *os << '"' << c.input << '"'; }

class Match : public ::testing::TestWithParam<MatchCase> {};

TEST_P(Match, FindsTheLanguage) {
    const auto found = Language::match(q(GetParam().input));
    if (GetParam().code) {
        ASSERT_TRUE(found.has_value()) << GetParam().input;
    }
    if (found) {
        ASSERT_NE(GetParam().code, nullptr) << "matched " << found->name.toStdString();
        EXPECT_EQ(found->code, q(GetParam().code));
    }
}

INSTANTIATE_TEST_SUITE_P(Exact, Match,
                         ::testing::Values(MatchCase{"de", "de"}, MatchCase{"German", "de"}, MatchCase{"deutsch", "de"},
                                           MatchCase{"DEUTSCH", "de"}, MatchCase{"espanol", "es"},
                                           MatchCase{"Espa\u00F1ol", "es"}, MatchCase{"  Spanish!", "es"},
                                           MatchCase{"hindhi", "hi"}, MatchCase{"हिन्दी", "hi"}, MatchCase{"中文", "zh"},
                                           MatchCase{"mandarin", "zh"}, MatchCase{"Ti\u1EBFng Vi\u1EC7t", "vi"},
                                           MatchCase{"bahasa-indonesia", "id"}, MatchCase{"T\u00FCrk\u00E7e", "tr"},
                                           MatchCase{"ja!", "ja"},
                                           MatchCase{"\u0420\u0423\u0421\u0421\u041A\u0418\u0419", "ru"}));

INSTANTIATE_TEST_SUITE_P(Prefix, Match,
                         ::testing::Values(MatchCase{"span", "es"}, MatchCase{"pol", "pl"}, MatchCase{"Port", "pt"},
                                           MatchCase{"po", nullptr}, MatchCase{"ma", nullptr}));

INSTANTIATE_TEST_SUITE_P(Near, Match,
                         ::testing::Values(MatchCase{"frnch", "fr"}, MatchCase{"jermen", nullptr},
                                           MatchCase{"japnise", "ja"}, MatchCase{"portugese", "pt"},
                                           MatchCase{"English (US)", "en"}, MatchCase{"gujarathi", "gu"},
                                           MatchCase{"xyz", nullptr}, MatchCase{"klingon", nullptr}));

// Keys longer than every candidate: the difference of the lengths alone decides whether a
// candidate can still be near enough.
INSTANTIATE_TEST_SUITE_P(NearByLength, Match,
                         ::testing::Values(MatchCase{"bahasaindonesiaxy", "id"},
                                           MatchCase{"bahasaindonesiaxyz", nullptr}, MatchCase{"hindustanii", "hi"},
                                           MatchCase{"thamizhh", "ta"}, MatchCase{"enlish", "en"},
                                           MatchCase{"sinhaleese", "si"}, MatchCase{"indonesianlanguage", nullptr}));

INSTANTIATE_TEST_SUITE_P(Nothing, Match,
                         ::testing::Values(MatchCase{"", nullptr}, MatchCase{"  ", nullptr}, MatchCase{"123", nullptr},
                                           MatchCase{"!?", nullptr}));

QStringList codes(const QList<Language> &languages) {
    QStringList out;
    for (const Language &language : languages)
        out.append(language.code);
    return out;
}

TEST(LanguageSuggestions, OffersWhatTheTypedTextStarts) {
    EXPECT_EQ(Language::suggestions(q(" ")), Language::all());
    EXPECT_EQ(codes(Language::suggestions(q("Ma"))), (QStringList{q("ml"), q("mr")}));
    // by native name too
    EXPECT_EQ(codes(Language::suggestions(q("ned"))), (QStringList{q("nl")}));
    // nothing starts with it: the near match
    EXPECT_EQ(codes(Language::suggestions(q("frnch"))), (QStringList{q("fr")}));
    EXPECT_TRUE(Language::suggestions(q("zzzz")).isEmpty());
}

TEST(SpokenMode, RawStringsAndTitles) {
    const auto cases = allCases<Spoken>();
    ASSERT_EQ(cases.size(), 3u);
    const QStringList raw = {q("off"), q("translate"), q("translit")};
    const QStringList titles = {q("Off"), q("Translate"), q("Translit")};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(toString(cases[i]), raw[qsizetype(i)]);
        EXPECT_EQ(fromString<Spoken>(raw[qsizetype(i)]), cases[i]);
        EXPECT_EQ(title(cases[i]), titles[qsizetype(i)]);
    }
    EXPECT_EQ(fromString<Spoken>(u"Off"), std::nullopt);
    EXPECT_EQ(fromString<Spoken>(u"translation"), std::nullopt);
}

} // namespace
