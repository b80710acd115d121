#include <QTest>

#include "Tavlo/UI/Pages/Style/AbbreviationModel.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using AbbreviationModel::Span;
using Settings = AppStore::Settings;

namespace {

Settings personal(WritingTone tone, bool on = true, QList<AppStore::CustomAbbreviation> custom = {}) {
    Settings s;
    s.tones[u"personal"_s] = tone;
    s.abbreviations[u"personal"_s] = on;
    s.customAbbreviations = std::move(custom);
    return s;
}

QStringList shortForms(const Settings &s) {
    QStringList forms;
    for (const Abbreviations::Entry &e : Abbreviations::merged(s.customEntries()))
        forms.append(e.shortForm);
    return forms;
}

QStringList marked(const Settings &s, const QString &text) {
    QStringList out;
    for (const Span &span : AbbreviationModel::marking(shortForms(s), text))
        out.append(text.sliced(span.start, span.length));
    return out;
}

TEST(AbbreviationSample, FollowsTheToneAndTheSwitch) {
    const Settings formal = personal(WritingTone::formal);
    const QString formalSample = AbbreviationModel::sample(formal, StyleContext::personal);
    EXPECT_EQ(formalSample, u"BTW, the deck is ready. LMK what you think ASAP."_s);
    EXPECT_EQ(marked(formal, formalSample), (QStringList{u"BTW"_s, u"LMK"_s, u"ASAP"_s}));

    const Settings casual = personal(WritingTone::veryCasual);
    const QString casualSample = AbbreviationModel::sample(casual, StyleContext::personal);
    EXPECT_EQ(casualSample, u"btw, the deck is ready. lmk what you think asap"_s);
    EXPECT_EQ(marked(casual, casualSample), (QStringList{u"btw"_s, u"lmk"_s, u"asap"_s}));

    EXPECT_EQ(AbbreviationModel::sample(personal(WritingTone::formal, false), StyleContext::personal),
              u"By the way, the deck is ready. Let me know what you think as soon as possible."_s);
}

TEST(AbbreviationSample, MarksOnlyWholeLetterRuns) {
    const Settings custom = personal(WritingTone::formal, true, {{u"BTW2"_s, {u"by the way"_s}}});
    const QString text = AbbreviationModel::sample(custom, StyleContext::personal);
    EXPECT_TRUE(text.startsWith(u"BTW2, "_s)) << qPrintable(text);
    // "BTW" is no short form any more, and "BTW2" is no letter run
    EXPECT_EQ(marked(custom, text), (QStringList{u"LMK"_s, u"ASAP"_s}));
    const Settings plain = personal(WritingTone::formal);
    EXPECT_EQ(marked(plain, u"BTWX btw-FYI, ébtw BTW"_s), (QStringList{u"btw"_s, u"FYI"_s, u"BTW"_s}));
    const QString endsInForm = u"ok ASAP"_s;
    EXPECT_EQ(AbbreviationModel::marking({u"asap"_s}, endsInForm), (QList<Span>{{3, 4}}));
    EXPECT_TRUE(AbbreviationModel::marking({u"asap"_s}, {}).isEmpty());
}

TEST(AbbreviationForm, ValidatesTheShortFormAndPhrases) {
    const QString fourteen = u"ABCDEFGHIJKLMN"_s;
    struct Case {
        QString shortForm, phrases;
        std::optional<AppStore::CustomAbbreviation> expected;
    } cases[] = {
        {fourteen + u"\U0001F44D"_s, u"p"_s, AppStore::CustomAbbreviation{fourteen + u"\U0001F44D"_s, {u"p"_s}}},
        {fourteen + u"\U0001F44DX"_s, u"p"_s, std::nullopt},
        {u"wfo"_s, u", ,WFO"_s, std::nullopt},
        {u" WFO\n"_s, u"a , b"_s, AppStore::CustomAbbreviation{u"WFO"_s, {u"a"_s, u"b"_s}}},
        {u"w"_s, u"x,x"_s, AppStore::CustomAbbreviation{u"w"_s, {u"x"_s, u"x"_s}}},
        {u"  "_s, u"x"_s, std::nullopt},
        {u"w"_s, {}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AbbreviationModel::newAbbreviation(c.shortForm, c.phrases), c.expected)
            << qPrintable(c.shortForm) << " | " << qPrintable(c.phrases);
}

TEST(AbbreviationList, LabelAndDimmingFollowTheCustomEntries) {
    const Settings fresh;
    EXPECT_EQ(AbbreviationModel::seeAllLabel(fresh), u"See all 41 or add yours"_s);
    const Settings custom = personal(WritingTone::formal, true, {{u"WFX"_s, {u"Work From Home"_s}}});
    EXPECT_EQ(AbbreviationModel::seeAllLabel(custom), u"See all 41"_s);
    QStringList dimmed;
    for (const Abbreviations::Entry &e : Abbreviations::all())
        if (AbbreviationModel::dimmed(e, custom))
            dimmed.append(e.shortForm);
    EXPECT_EQ(dimmed, QStringList{u"WFH"_s});
    for (const Abbreviations::Entry &e : Abbreviations::all())
        EXPECT_FALSE(AbbreviationModel::dimmed(e, fresh)) << qPrintable(e.shortForm);
}

} // namespace
