#include "Tavlo/Records/AppStoreRecords.h"

#include "Base/Json.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Settings = AppStoreRecords::Settings;

QString q(const char *utf8) { return QString::fromUtf8(utf8); }

QByteArray golden(const char *name) {
    QFile file(QStringLiteral(TAVLO_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

std::optional<Settings> decode(const char *json, QString *error = nullptr) {
    QString parseError;
    const std::optional<QJsonObject> object = Json::parseObject(QByteArray(json), &parseError);
    EXPECT_TRUE(object) << parseError.toStdString();
    return object ? Settings::fromJson(*object, error) : std::nullopt;
}

// ---- the file ----

TEST(SettingsFile, GoldenFileReadsAndWritesBackByteForByte) {
    const QByteArray bytes = golden("settings.json");
    QString error;
    const std::optional<QJsonObject> object = Json::parseObject(bytes, &error);
    ASSERT_TRUE(object) << error.toStdString();
    const std::optional<Settings> s = Settings::fromJson(*object, &error);
    ASSERT_TRUE(s) << error.toStdString();

    // every field left its default
    const Settings d;
    EXPECT_NE(s->transformsEnabled, d.transformsEnabled);
    EXPECT_NE(s->transforms, d.transforms);
    EXPECT_NE(s->autoApply, d.autoApply);
    EXPECT_EQ(s->autoApplyID, q("5F1C7A3E-8D2B-4E9A-B6C0-3A7D9E1F2B48"));
    EXPECT_EQ(s->dictionary, (QStringList{q("Kubernetes"), q("Tavlo"), q("Zo\u00eb")}));
    EXPECT_EQ(s->replacements[1], (AppStoreRecords::Replacement{q("new paragraph"), q("\n\n")}));
    EXPECT_EQ(s->snippets, (QList<AppStoreRecords::Snippet>{{q("my address"), q("12 Harbour Street\nLeith")}}));
    EXPECT_FALSE(s->sounds);
    EXPECT_FALSE(s->keepHistory);
    EXPECT_FALSE(s->showInMenuBar);
    EXPECT_EQ(s->tones.value(q("work")), WritingTone::excited);
    EXPECT_EQ(s->abbreviations.value(q("email"), true), false);
    EXPECT_EQ(s->customAbbreviations[0],
              (AppStoreRecords::CustomAbbreviation{q("OMW"), {q("heading over"), q("on my way")}}));
    EXPECT_EQ(s->cleanup, CleanupLevel::medium);
    EXPECT_TRUE(s->emoji);
    EXPECT_TRUE(s->zorozodizez);
    EXPECT_EQ(s->writeIn, q("Spanish"));
    EXPECT_TRUE(s->translit);
    EXPECT_EQ(s->styleApps.value(q("work")), (QStringList{q("com.slack.Slack"), q("org.gnome.gedit")}));
    ASSERT_EQ(s->transforms.size(), 3);
    EXPECT_EQ(s->transforms[0].name, q("Tidy"));
    EXPECT_EQ(s->transforms[2].shortcut,
              (Shortcut{40, Shortcut::command | Shortcut::shift | Shortcut::control, q("K")}));

    EXPECT_EQ(Json::toPrettyBytes(s->toJson()), bytes);
}

TEST(SettingsFile, DefaultsAreThoseOfANewUser) {
    const Settings s;
    EXPECT_TRUE(s.transformsEnabled);
    EXPECT_EQ(s.transforms, Transform::defaults());
    EXPECT_FALSE(s.autoApply);
    EXPECT_EQ(s.autoApplyID, q("polish"));
    EXPECT_TRUE(s.dictionary.isEmpty() && s.replacements.isEmpty() && s.snippets.isEmpty());
    EXPECT_TRUE(s.sounds && s.keepHistory && s.showInMenuBar);
    EXPECT_EQ(s.tones, (QMap<QString, WritingTone>{{q("personal"), WritingTone::casual},
                                                   {q("work"), WritingTone::formal},
                                                   {q("email"), WritingTone::formal},
                                                   {q("other"), WritingTone::formal}}));
    EXPECT_EQ(s.abbreviations, (QMap<QString, bool>{{q("personal"), true}}));
    EXPECT_TRUE(s.customAbbreviations.isEmpty());
    EXPECT_EQ(s.cleanup, CleanupLevel::light);
    EXPECT_FALSE(s.emoji || s.zorozodizez || s.translit);
    EXPECT_EQ(s.writeIn, q("English"));
    EXPECT_TRUE(s.styleApps.isEmpty());
}

TEST(SettingsFile, WritesAllNineteenKeysWhateverTheirValues) {
    EXPECT_EQ(Settings().toJson().keys(),
              (QStringList{q("abbreviations"), q("autoApply"), q("autoApplyID"), q("cleanup"), q("customAbbreviations"),
                           q("dictionary"), q("emoji"), q("keepHistory"), q("replacements"), q("showInMenuBar"),
                           q("snippets"), q("sounds"), q("styleApps"), q("tones"), q("transforms"),
                           q("transformsEnabled"), q("translit"), q("writeIn"), q("zorozodizez")}));
}

struct TolerantCase {
    const char *name;
    const char *json;
    Settings expected;
};

Settings with(auto change) {
    Settings s;
    change(s);
    return s;
}

TEST(SettingsFile, AMissingOrNullKeyKeepsItsDefault) {
    const TolerantCase cases[] = {
        {"empty", "{}", Settings()},
        {"one key", R"({"emoji": true})", with([](Settings &s) { s.emoji = true; })},
        {"null", R"({"emoji": null, "transforms": null, "tones": null})", Settings()},
        {"unknown key", R"({"version": 3, "sounds": false})", with([](Settings &s) { s.sounds = false; })},
        {"a tone outside the contexts", R"({"tones": {"personal": "excited", "tablet": "casual"}})",
         with([](Settings &s) {
             s.tones = {{q("personal"), WritingTone::excited}, {q("tablet"), WritingTone::casual}};
         })},
        {"empty lists", R"({"transforms": [], "dictionary": []})", with([](Settings &s) { s.transforms.clear(); })},
    };
    for (const TolerantCase &c : cases) {
        QString error;
        const std::optional<Settings> s = decode(c.json, &error);
        ASSERT_TRUE(s) << c.name << ": " << error.toStdString();
        EXPECT_EQ(*s, c.expected) << c.name;
    }
}

TEST(SettingsFile, AToneOutsideTheContextsSurvivesAWrite) {
    const std::optional<Settings> s = decode(R"({"tones": {"personal": "excited", "tablet": "casual"}})");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tone(StyleContext::personal), WritingTone::excited);
    EXPECT_EQ(s->tone(StyleContext::work), WritingTone::formal);
    EXPECT_EQ(s->toJson().value(q("tones")).toObject().value(q("tablet")), QJsonValue(q("casual")));
    EXPECT_FALSE(s->toJson().contains(q("version")));
}

struct StrictCase {
    const char *json;
    const char *where; // the start of the error message
};

TEST(SettingsFile, APresentValueThatDoesNotDecodeFailsTheWholeRecord) {
    const StrictCase cases[] = {
        {R"({"sounds": "yes"})", "sounds:"},
        {R"({"transformsEnabled": 1})", "transformsEnabled:"},
        {R"({"autoApplyID": false})", "autoApplyID:"},
        {R"({"writeIn": 7})", "writeIn:"},
        {R"({"cleanup": "heavy"})", "cleanup:"},
        {R"({"cleanup": "Light"})", "cleanup:"},
        {R"({"dictionary": ["ok", 3]})", "dictionary[1]:"},
        {R"({"dictionary": "Kubernetes"})", "dictionary:"},
        {R"({"tones": {"personal": "loud"}})", "tones.personal:"},
        {R"({"tones": {"work": null}})", "tones.work:"},
        {R"({"tones": ["casual"]})", "tones:"},
        {R"({"abbreviations": {"personal": "true"}})", "abbreviations.personal:"},
        {R"({"styleApps": {"work": "com.slack.Slack"}})", "styleApps.work:"},
        {R"({"styleApps": {"work": ["a", 1]}})", "styleApps.work:"},
        {R"({"replacements": [{"spoken": "gee pee tee"}]})", "replacements[0].written:"},
        {R"({"replacements": [{"spoken": "a", "written": "b"}, "c"]})", "replacements[1]:"},
        {R"({"snippets": [{"cue": 1, "text": "x"}]})", "snippets[0].cue:"},
        {R"({"customAbbreviations": [{"short": "OMW", "phrases": ["on my way", 2]}]})",
         "customAbbreviations[0].phrases[1]:"},
        {R"({"customAbbreviations": [{"phrases": []}]})", "customAbbreviations[0].short:"},
        {R"({"transforms": [{"id": "polish", "kind": "Polish", "name": "P", "summary": "", "rules": [],
             "instructions": "", "examples": []}]})",
         "transforms[0].kind:"},
        {R"({"transforms": ["polish"]})", "transforms[0]:"},
        // the first problem in key order is the one reported
        {R"({"transforms": [1], "sounds": "no"})", "transforms[0]:"},
        {R"({"transformsEnabled": "no", "transforms": [1]})", "transformsEnabled:"},
    };
    for (const StrictCase &c : cases) {
        QString error;
        EXPECT_FALSE(decode(c.json, &error)) << c.json;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.where))) << c.json << " -> " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(Settings::fromJson(QJsonArray(), &error));
    EXPECT_FALSE(error.isEmpty());
}

// ---- dictionary records ----

TEST(DictionaryRecords, IdentityIgnoresCaseApostrophesAndSpacing) {
    EXPECT_EQ((AppStoreRecords::Replacement{q("Don\u2019t   Know"), q("x")}).id(),
              (AppStoreRecords::Replacement{q("don't know"), q("y")}).id());
    EXPECT_EQ((AppStoreRecords::Snippet{q("My  Address"), q("a")}).id(),
              (AppStoreRecords::Snippet{q("my address"), q("b")}).id());
    EXPECT_NE((AppStoreRecords::Replacement{q("api"), q("x")}).id(),
              (AppStoreRecords::Replacement{q("apis"), q("x")}).id());
    EXPECT_EQ((AppStoreRecords::CustomAbbreviation{q("OMW"), {}}).id(), q("omw"));
    // equality is over both fields, identity is not
    EXPECT_NE((AppStoreRecords::Replacement{q("api"), q("API")}), (AppStoreRecords::Replacement{q("API"), q("API")}));
}

TEST(DictionaryRecords, WriteExactlyTheirTwoKeys) {
    EXPECT_EQ((AppStoreRecords::Replacement{q("a"), q("b")}).toJson(),
              (QJsonObject{{q("spoken"), q("a")}, {q("written"), q("b")}}));
    EXPECT_EQ((AppStoreRecords::Snippet{q("a"), q("b")}).toJson(),
              (QJsonObject{{q("cue"), q("a")}, {q("text"), q("b")}}));
    EXPECT_EQ((AppStoreRecords::CustomAbbreviation{q("A"), {q("b")}}).toJson(),
              (QJsonObject{{q("short"), q("A")}, {q("phrases"), QJsonArray{q("b")}}}));
}

// ---- derived views ----

TEST(SettingsViews, VocabularyKeepsTheFirstSpellingOfEachWord) {
    Settings s;
    s.dictionary = {q("API"), q("api"), q("Kubernetes")};
    s.replacements = {{q("kubernetes"), q("K8s")}, {q("gee pee tee"), q("GPT")}};
    s.snippets = {{q("my address"), q("12 Harbour Street")}};
    EXPECT_EQ(s.vocabulary(), (QStringList{q("API"), q("Kubernetes"), q("gee pee tee"), q("my address")}));

    // nothing trimmed; an empty word is kept once
    s = Settings();
    s.dictionary = {q(""), q(" Tavlo"), q(""), q("tavlo")};
    EXPECT_EQ(s.vocabulary(), (QStringList{q(""), q(" Tavlo"), q("tavlo")}));
}

TEST(SettingsViews, SpokenModeReadsAndWritesBothFlags) {
    struct Case {
        bool zorozodizez, translit;
        Spoken expected;
    };
    for (const Case &c : {Case{false, false, Spoken::off}, Case{true, false, Spoken::translate},
                          Case{false, true, Spoken::translit}, Case{true, true, Spoken::translit}}) {
        Settings s;
        s.zorozodizez = c.zorozodizez;
        s.translit = c.translit;
        EXPECT_EQ(s.spoken(), c.expected) << c.zorozodizez << c.translit;
    }
    for (Spoken mode : allCases<Spoken>()) {
        Settings s;
        s.zorozodizez = s.translit = true;
        s.setSpoken(mode);
        EXPECT_EQ(s.zorozodizez, mode == Spoken::translate) << toString(mode).toStdString();
        EXPECT_EQ(s.translit, mode == Spoken::translit) << toString(mode).toStdString();
        EXPECT_EQ(s.spoken(), mode);
    }
}

TEST(SettingsViews, AnyLanguageNeedsTransliterationOrAResolvableTarget) {
    struct Case {
        bool zorozodizez, translit;
        const char *writeIn;
        bool expected;
    };
    const Case cases[] = {
        {false, false, "Spanish", false}, {true, false, "Spanish", true}, {true, false, "Qwxzyplk", false},
        {false, true, "Qwxzyplk", true},  {true, false, "", false},
    };
    for (const Case &c : cases) {
        Settings s;
        s.zorozodizez = c.zorozodizez;
        s.translit = c.translit;
        s.writeIn = q(c.writeIn);
        EXPECT_EQ(s.anyLanguage(), c.expected) << c.zorozodizez << c.translit << c.writeIn;
    }
}

TEST(SettingsViews, ExtraAppsHasEveryContext) {
    Settings s;
    const auto empty = s.extraApps();
    EXPECT_EQ(empty.size(), 4);
    for (StyleContext context : allCases<StyleContext>())
        EXPECT_TRUE(empty.contains(context) && empty.value(context).isEmpty());

    s.styleApps = {{q("work"), {q("com.slack.Slack")}}, {q("tablet"), {q("x")}}};
    const auto apps = s.extraApps();
    EXPECT_EQ(apps.size(), 4);
    EXPECT_EQ(apps.value(StyleContext::work), QStringList{q("com.slack.Slack")});
    EXPECT_TRUE(apps.value(StyleContext::email).isEmpty());
}

TEST(SettingsViews, ToneAndAbbreviationSwitchFallBackWhenTheContextIsMissing) {
    Settings s;
    s.tones.clear();
    s.abbreviations.clear();
    for (StyleContext context : allCases<StyleContext>()) {
        EXPECT_EQ(s.tone(context), WritingTone::formal);
        EXPECT_FALSE(s.abbreviates(context));
    }
    EXPECT_TRUE(Settings().abbreviates(StyleContext::personal));
    EXPECT_FALSE(Settings().abbreviates(StyleContext::work));
}

TEST(SettingsViews, ReplacementRulesPutSnippetsFirst) {
    Settings s;
    s.replacements = {{q("r1"), q("R1")}, {q("r2"), q("R2")}};
    s.snippets = {{q("s1"), q("S1")}, {q("s2"), q("S2")}};
    EXPECT_EQ(
        s.replacementRules(),
        (QList<Replacements::Rule>{{q("s1"), q("S1")}, {q("s2"), q("S2")}, {q("r1"), q("R1")}, {q("r2"), q("R2")}}));
}

TEST(SettingsViews, CustomEntriesAreTrimmedAndDropEmptyPhrases) {
    Settings s;
    s.customAbbreviations = {{q(" OMW "), {q(" on my way "), q("  ")}}};
    ASSERT_EQ(s.customEntries().size(), 1);
    EXPECT_EQ(s.customEntries()[0].shortForm, q("OMW"));
    EXPECT_EQ(s.customEntries()[0].phrases, QStringList{q("on my way")});
}

QStringList shortForms(const QList<Abbreviations::Entry> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out.append(e.shortForm);
    return out;
}

TEST(SettingsViews, AiAbbreviationsOnlyWhereSwitchedOn) {
    Settings s;
    EXPECT_TRUE(s.aiAbbreviations(StyleContext::work).isEmpty());

    s.customAbbreviations = {{q("QBR"), {q("quarterly business review")}}, {q("OMG"), {q("oh my god")}}};
    const QStringList personal = shortForms(s.aiAbbreviations(StyleContext::personal));
    // the user's entries first; the built-in OMG shares a phrase with the user's and gives way
    ASSERT_GE(personal.size(), 3);
    EXPECT_EQ(personal.mid(0, 3), (QStringList{q("QBR"), q("OMG"), q("BTW")}));
    EXPECT_EQ(personal.count(q("OMG")), 1);
    EXPECT_EQ(s.aiAbbreviations(StyleContext::personal).size(), Abbreviations::merged(s.customEntries()).size());

    s.tones[q("personal")] = WritingTone::veryCasual;
    const auto lower = s.aiAbbreviations(StyleContext::personal);
    EXPECT_EQ(shortForms(lower).mid(0, 3), (QStringList{q("qbr"), q("omg"), q("btw")}));
    EXPECT_EQ(lower[0].phrases, QStringList{q("quarterly business review")});

    s.abbreviations[q("work")] = false;
    EXPECT_TRUE(s.aiAbbreviations(StyleContext::work).isEmpty());
}

struct StyleCase {
    const char *name;
    StyleContext context;
    const char *input;
    const char *expected;
};

class SettingsStyle : public ::testing::TestWithParam<StyleCase> {};

TEST_P(SettingsStyle, FinishesTheTextForItsContext) {
    Settings s;
    s.tones[q("email")] = WritingTone::excited;
    s.tones[q("other")] = WritingTone::veryCasual;
    s.abbreviations[q("other")] = true;
    s.customAbbreviations = {{q("QBR"), {q("quarterly business review")}}};
    s.snippets = {{q("my address"), q("12 Harbour St.")}, {q("news flash"), q("It shipped.")}};
    s.replacements = {{q("my address"), q("nowhere")}, {q("FYI"), q("f.y.i.")}, {q("gee pee tee"), q("GPT")}};
    const StyleCase &c = GetParam();
    EXPECT_EQ(s.style(q(c.input), c.context), q(c.expected));
}

// personal: casual, abbreviations on; work: formal, off; email: excited, off; other: very casual, on
INSTANTIATE_TEST_SUITE_P(
    Contexts, SettingsStyle,
    ::testing::Values(
        StyleCase{"formalLeavesPunctuation", StyleContext::work, "By the way, ask gee pee tee.",
                  "By the way, ask GPT."},
        StyleCase{"casualThenAbbreviations", StyleContext::personal, "Hey, by the way, I'm late.", "Hey BTW, I'm late"},
        StyleCase{"customAbbreviation", StyleContext::personal, "The quarterly business review is done",
                  "The QBR is done"},
        StyleCase{"veryCasualLowerCasesShortForms", StyleContext::other, "By the way, I'm late. Let me know.",
                  "btw, I'm late. lmk"},
        StyleCase{"noAbbreviationsWhereOff", StyleContext::email, "By the way, it works.", "By the way, it works!"},
        // the written text of a snippet or replacement is not restyled: the tone came first
        StyleCase{"toneBeforeSnippets", StyleContext::email, "news flash", "It shipped."},
        // replacements see the abbreviated text, and nothing abbreviates their result again
        StyleCase{"abbreviationsBeforeReplacements", StyleContext::personal, "Oh for your information", "Oh f.y.i."},
        StyleCase{"snippetWinsOverReplacement", StyleContext::work, "Send it to my address",
                  "Send it to 12 Harbour St."}),
    [](const auto &row) { return std::string(row.param.name); });

} // namespace
