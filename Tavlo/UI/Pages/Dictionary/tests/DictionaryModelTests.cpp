#include <QTest>

#include "Tavlo/UI/Pages/Dictionary/DictionaryModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(DictionaryWords, DraftsAddOnlyWordsNotYetThere) {
    struct Case {
        QStringList dictionary;
        QString draft;
        QStringList expected;
    } cases[] = {
        {{}, u" apple , ,Banana,apple,"_s, {u"apple"_s, u"Banana"_s}},
        {{u"word"_s}, u"WORD"_s, {u"word"_s}},
        // each word is checked against the words added before it
        {{}, u"Word,WORD,word"_s, {u"Word"_s}},
        {{}, u"New York, ice cream"_s, {u"New York"_s, u"ice cream"_s}},
        // line breaks are trimmed from a piece too, but only commas split
        {{u"a"_s}, u"\n Straße\t\n,b c"_s, {u"a"_s, u"Straße"_s, u"b c"_s}},
        // full folding: "STRASSE" is the same word as "Straße"
        {{u"Straße"_s}, u"STRASSE"_s, {u"Straße"_s}},
        // diacritics make another word
        {{u"ecole"_s}, u"école"_s, {u"ecole"_s, u"école"_s}},
        {{u"x"_s}, u",, ,"_s, {u"x"_s}},
        // stored duplicates stay as they are
        {{u"a"_s, u"a"_s}, u"b"_s, {u"a"_s, u"a"_s, u"b"_s}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictionaryModel::addWords(c.dictionary, c.draft), c.expected) << qPrintable(c.draft);
}

TEST(DictionaryWords, CleanedKeepsDuplicatesAndOrder) {
    EXPECT_EQ(DictionaryModel::cleaned(u"b, a ,b"_s), (QStringList{u"b"_s, u"a"_s, u"b"_s}));
    EXPECT_TRUE(DictionaryModel::cleaned(u",, ,"_s).isEmpty());
    EXPECT_TRUE(DictionaryModel::cleaned(u" \n "_s).isEmpty());
}

TEST(DictionaryWords, RemovingTakesEveryExactlyEqualEntry) {
    EXPECT_EQ(DictionaryModel::removeWord({u"Apple"_s, u"apple"_s, u"pear"_s, u"apple"_s}, u"apple"_s),
              (QStringList{u"Apple"_s, u"pear"_s}));
    EXPECT_EQ(DictionaryModel::removeWord({u"Apple"_s}, u"apple"_s), QStringList{u"Apple"_s});
}

TEST(DictionaryWords, ShownWordsAreSortedAndSearched) {
    QCollator collator{QLocale(u"en_US"_s)};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const QStringList dictionary = {u"cherry"_s, u"Banana"_s, u"apple"_s, u"Apple"_s, u"école"_s};
    struct Case {
        QString search;
        QStringList expected;
    } cases[] = {
        // "apple" and "Apple" compare equal and keep their stored order
        {{}, {u"apple"_s, u"Apple"_s, u"Banana"_s, u"cherry"_s, u"école"_s}},
        {u" an "_s, {u"Banana"_s}},
        {u"an"_s, {u"Banana"_s}},
        {u"É"_s, {u"école"_s}},
        {u"PP"_s, {u"apple"_s, u"Apple"_s}},
        {u"\t "_s, {u"apple"_s, u"Apple"_s, u"Banana"_s, u"cherry"_s, u"école"_s}},
        {u"zzz"_s, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DictionaryModel::shownWords(dictionary, c.search, collator), c.expected) << qPrintable(c.search);
    // the same pair the other way round stays the other way round
    EXPECT_EQ(DictionaryModel::shownWords({u"Apple"_s, u"apple"_s}, {}, collator),
              (QStringList{u"Apple"_s, u"apple"_s}));
}

} // namespace
