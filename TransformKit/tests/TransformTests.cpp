#include "TransformKit/Transform.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

QJsonObject parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// ---- Shortcut ----

struct DisplayCase {
    int modifiers;
    const char *key;
    const char *display;
};

void PrintTo(const DisplayCase &c, std::ostream *os) { *os << c.modifiers << " " << c.display; }

class ShortcutDisplay : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(ShortcutDisplay, ModifierNamesInFixedOrderThenKey) {
    const Shortcut s{18, GetParam().modifiers, q(GetParam().key)};
    EXPECT_EQ(s.display(), q(GetParam().display));
    QStringList parts = s.symbols();
    if (!s.key.isEmpty())
        parts.append(s.key);
    EXPECT_EQ(parts.join(u'+'), s.display());
}

INSTANTIATE_TEST_SUITE_P(Transform, ShortcutDisplay,
                         ::testing::Values(DisplayCase{2048, "1", "Alt+1"},
                                           DisplayCase{4096 + 512, "F1", "Ctrl+Shift+F1"},
                                           DisplayCase{256, "O", "Super+O"},
                                           DisplayCase{4864, "K", "Ctrl+Shift+Super+K"}, DisplayCase{0, "K", "K"},
                                           DisplayCase{256 + 512 + 2048 + 4096, "X", "Ctrl+Alt+Shift+Super+X"},
                                           // bits that are no modifier show nothing
                                           DisplayCase{2048 + 1, "2", "Alt+2"},
                                           // a key without a label leaves no dangling "+"
                                           DisplayCase{4096, "", "Ctrl"}));

TEST(Shortcut, ModifierBitsAndViewChanges) {
    EXPECT_EQ(Shortcut::command, 256);
    EXPECT_EQ(Shortcut::shift, 512);
    EXPECT_EQ(Shortcut::option, 2048);
    EXPECT_EQ(Shortcut::control, 4096);
    EXPECT_EQ(Shortcut::viewChanges(), (Shortcut{31, 2048, q("O")}));
    EXPECT_EQ(Shortcut::viewChanges().display(), q("Alt+O"));
    EXPECT_EQ(Shortcut::viewChanges().symbols(), QStringList{q("Alt")});
}

// ---- the record ----

TEST(Transform, KindRawStringsAreExact) {
    EXPECT_EQ(toString(Transform::Kind::promptEngineer), q("promptEngineer"));
    EXPECT_EQ(fromString<Transform::Kind>(u"polish"), Transform::Kind::polish);
    EXPECT_EQ(fromString<Transform::Kind>(u"Polish"), std::nullopt);
    EXPECT_EQ(fromString<Transform::Kind>(u"prompt-engineer"), std::nullopt);
}

TEST(Transform, BuiltIns) {
    const Transform &polish = Transform::polish();
    EXPECT_EQ(polish.id, q("polish"));
    EXPECT_EQ(polish.kind, Transform::Kind::polish);
    EXPECT_EQ(polish.name, q("Polish"));
    EXPECT_EQ(polish.summary, q("Clearer and tighter, in your voice"));
    EXPECT_EQ(polish.shortcut, (Shortcut{18, 2048, q("1")}));
    EXPECT_EQ(polish.rules, Polish::defaultRules());

    const Transform &engineer = Transform::promptEngineer();
    EXPECT_EQ(engineer.id, q("prompt-engineer"));
    EXPECT_EQ(engineer.kind, Transform::Kind::promptEngineer);
    EXPECT_EQ(engineer.summary, q("Turns a rough request into a clear AI prompt"));
    EXPECT_EQ(engineer.shortcut, (Shortcut{19, 2048, q("2")}));
    EXPECT_TRUE(engineer.rules.isEmpty());

    const Transform &cleanup = Transform::cleanup();
    EXPECT_EQ(cleanup.id, q("cleanup-medium"));
    EXPECT_EQ(cleanup.kind, Transform::Kind::polish);
    EXPECT_EQ(cleanup.shortcut, std::nullopt);
    EXPECT_EQ(cleanup.rules, (QSet<Polish::Rule>{Polish::Rule::concise, Polish::Rule::clarity, Polish::Rule::tone}));
    EXPECT_TRUE(cleanup.instructions.startsWith(q("This is dictated speech.")));

    EXPECT_EQ(Transform::defaults(), (QList<Transform>{polish, engineer}));

    for (const Transform *t : {&polish, &engineer, &cleanup, &Transform::writeIn(), &Transform::translit()}) {
        EXPECT_TRUE(t->examples.isEmpty()) << t->id.toStdString();
        EXPECT_EQ(t->icon, std::nullopt) << t->id.toStdString();
    }
}

TEST(Transform, SpokenLanguageBuiltIns) {
    for (const auto &[t, id, name] : {std::tuple{&Transform::writeIn(), "write-in", "Zorozodizez"},
                                      std::tuple{&Transform::translit(), "translit", "Translit"}}) {
        EXPECT_EQ(t->id, q(id));
        EXPECT_EQ(t->name, q(name));
        EXPECT_EQ(t->kind, Transform::Kind::custom);
        EXPECT_TRUE(t->summary.isEmpty());
        EXPECT_EQ(t->shortcut, std::nullopt);
        EXPECT_TRUE(t->rules.isEmpty());
        EXPECT_TRUE(t->isRunnable());
        EXPECT_TRUE(t->instructions.startsWith(q("This is a dictated message, already cleaned up.")));
    }
}

TEST(Transform, CustomGetsAFreshUpperCaseId) {
    const Shortcut shortcut{20, Shortcut::option, q("3")};
    const Transform a = Transform::custom(q("My transform"), shortcut);
    const Transform b = Transform::custom(q("My transform"), shortcut);
    EXPECT_NE(a.id, b.id);
    EXPECT_TRUE(QRegularExpression(q("\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"))
                    .match(a.id)
                    .hasMatch())
        << a.id.toStdString();
    EXPECT_EQ(a.kind, Transform::Kind::custom);
    EXPECT_EQ(a.name, q("My transform"));
    EXPECT_EQ(a.summary, q("Your own prompt"));
    EXPECT_EQ(a.shortcut, shortcut);
    EXPECT_TRUE(a.rules.isEmpty() && a.instructions.isEmpty() && a.examples.isEmpty());
    EXPECT_EQ(a.icon, std::nullopt);
    EXPECT_FALSE(a.isRunnable());
}

struct RunnableCase {
    Transform::Kind kind;
    const char *instructions;
    bool runnable;
};

void PrintTo(const RunnableCase &c, std::ostream *os) {
    *os << toString(c.kind).toStdString() << " \"" << c.instructions << '"';
}

class Runnable : public ::testing::TestWithParam<RunnableCase> {};

TEST_P(Runnable, CustomNeedsAnInstruction) {
    Transform t = Transform::custom(q("x"));
    t.kind = GetParam().kind;
    t.instructions = q(GetParam().instructions);
    EXPECT_EQ(t.isRunnable(), GetParam().runnable);
}

INSTANTIATE_TEST_SUITE_P(Transform, Runnable,
                         ::testing::Values(RunnableCase{Transform::Kind::custom, "", false},
                                           RunnableCase{Transform::Kind::custom, " \n\t \r\n ", false},
                                           RunnableCase{Transform::Kind::custom, "\u00A0\u2028", false},
                                           RunnableCase{Transform::Kind::custom, " Make it rhyme ", true},
                                           RunnableCase{Transform::Kind::polish, "", true},
                                           RunnableCase{Transform::Kind::promptEngineer, " \n", true}));

TEST(Transform, ChoosingTheDefaultIconStoresNone) {
    Transform engineer = Transform::promptEngineer();
    engineer.choose(q("brain"));
    EXPECT_EQ(engineer.icon, std::nullopt);
    EXPECT_EQ(engineer.symbol(), q("brain"));

    Transform polish = Transform::polish();
    polish.choose(q("brain"));
    EXPECT_EQ(polish.icon, q("brain"));
    EXPECT_EQ(polish.symbol(), q("brain"));
    polish.choose(q("wand.and.stars"));
    EXPECT_EQ(polish.icon, std::nullopt);
    EXPECT_EQ(polish.symbol(), q("wand.and.stars"));

    EXPECT_EQ(Transform::custom(q("x")).symbol(), q("slider.horizontal.3"));
}

TEST(Transform, IconPack) {
    const QList<Transform::IconGroup> &pack = Transform::iconPack();
    QStringList titles;
    QList<qsizetype> sizes;
    QSet<QString> all;
    for (const Transform::IconGroup &group : pack) {
        titles.append(group.title);
        sizes.append(group.icons.size());
        for (const QString &icon : group.icons)
            all.insert(icon);
    }
    EXPECT_EQ(titles, (QStringList{q("Writing"), q("Talking"), q("Thinking"), q("Work"), q("Mood")}));
    EXPECT_EQ(sizes, (QList<qsizetype>{12, 10, 10, 10, 10}));
    EXPECT_EQ(all.size(), 52); // no name twice
    EXPECT_EQ(pack[0].icons.first(), Transform::defaultIcon(Transform::Kind::polish));
    EXPECT_EQ(pack[2].icons.first(), Transform::defaultIcon(Transform::Kind::promptEngineer));
    EXPECT_FALSE(all.contains(Transform::defaultIcon(Transform::Kind::custom)));
    EXPECT_EQ(pack[3].icons[6], q("chevron.left.forwardslash.chevron.right"));
}

TEST(Transform, EqualityAndHashCoverEveryField) {
    const Transform base = Transform::polish();
    const std::function<void(Transform &)> changes[] = {
        [](Transform &t) { t.id = q("other"); },
        [](Transform &t) { t.kind = Transform::Kind::custom; },
        [](Transform &t) { t.name = q("Other"); },
        [](Transform &t) { t.summary = q("Other"); },
        [](Transform &t) { t.shortcut.reset(); },
        [](Transform &t) { t.shortcut->key = q("!"); },
        [](Transform &t) { t.rules.insert(Polish::Rule::impact); },
        [](Transform &t) { t.instructions = q("x"); },
        [](Transform &t) { t.examples.append(q("x")); },
        [](Transform &t) { t.icon = q("star"); },
    };
    EXPECT_EQ(qHash(base), qHash(Transform::polish()));
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        Transform changed = base;
        changes[i](changed);
        EXPECT_NE(changed, base) << "change " << i;
        EXPECT_NE(qHash(changed), qHash(base)) << "change " << i;
    }
}

// ---- JSON ----

Transform fullCustom() {
    Transform t = Transform::custom(q("Haiku"), Shortcut{40, Shortcut::control | Shortcut::shift, q("K")});
    t.instructions = q("Rewrite it as a haiku.\n");
    t.examples = {q("first sample"), q(""), q("über ✨ third")};
    t.rules = {Polish::Rule::impact};
    t.icon = q("leaf");
    return t;
}

class RoundTrip : public ::testing::TestWithParam<std::function<Transform()>> {};

TEST_P(RoundTrip, ReadsBackEqual) {
    const Transform original = GetParam()();
    // through bytes, as the settings file does
    const QJsonObject written =
        QJsonDocument::fromJson(QJsonDocument(original.toJson()).toJson(QJsonDocument::Indented)).object();
    QString error;
    const std::optional<Transform> read = Transform::fromJson(written, &error);
    ASSERT_TRUE(read.has_value()) << error.toStdString();
    EXPECT_EQ(*read, original);
    EXPECT_EQ(written.contains(q("shortcut")), original.shortcut.has_value());
    EXPECT_EQ(written.contains(q("icon")), original.icon.has_value());
}

INSTANTIATE_TEST_SUITE_P(Transform, RoundTrip,
                         ::testing::Values([] { return Transform::polish(); },
                                           [] { return Transform::promptEngineer(); },
                                           [] { return Transform::cleanup(); }, [] { return Transform::writeIn(); },
                                           [] { return Transform::translit(); }, [] { return Transform::emojiOnly(); },
                                           [] { return Transform::custom(q("Plain")); }, fullCustom,
                                           [] {
                                               Transform transform = fullCustom();
                                               transform.shortcut.reset();
                                               return transform;
                                           },
                                           [] {
                                               Transform transform = fullCustom();
                                               transform.icon.reset();
                                               return transform;
                                           }));

TEST(TransformJson, WritesTheFieldNames) {
    const QJsonObject o = fullCustom().toJson();
    EXPECT_EQ(o.keys(), (QStringList{q("examples"), q("icon"), q("id"), q("instructions"), q("kind"), q("name"),
                                     q("rules"), q("shortcut"), q("summary")}));
    EXPECT_EQ(o.value(q("kind")), QJsonValue(q("custom")));
    EXPECT_EQ(o.value(q("rules")), QJsonValue(QJsonArray{q("impact")}));
    EXPECT_EQ(o.value(q("shortcut")).toObject(), parse(R"({"keyCode": 40, "modifiers": 4608, "key": "K"})"));
    EXPECT_EQ(o.value(q("icon")), QJsonValue(q("leaf")));
}

TEST(TransformJson, NullOptionalsAndRepeatedRules) {
    const std::optional<Transform> t = Transform::fromJson(parse(R"({
        "id": "A", "kind": "polish", "name": "P", "summary": "", "instructions": "",
        "rules": ["tone", "concise", "tone"], "examples": [], "shortcut": null, "icon": null })"));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->shortcut, std::nullopt);
    EXPECT_EQ(t->icon, std::nullopt);
    EXPECT_EQ(t->rules, (QSet<Polish::Rule>{Polish::Rule::tone, Polish::Rule::concise}));
}

struct BadCase {
    const char *name;
    const char *json;
    const char *where; // what the error names
};

void PrintTo(const BadCase &c, std::ostream *os) { *os << c.name; }

class Unreadable : public ::testing::TestWithParam<BadCase> {};

TEST_P(Unreadable, FailsTheWholeTransform) {
    QJsonObject o = Transform::polish().toJson();
    const QJsonObject patch = parse(GetParam().json);
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        if (it->isString() && it->toString() == u"<remove>")
            o.remove(it.key());
        else
            o.insert(it.key(), *it);
    }
    QString error;
    EXPECT_EQ(Transform::fromJson(o, &error, q("transforms[2]")), std::nullopt);
    EXPECT_TRUE(error.startsWith(q("transforms[2].") + q(GetParam().where))) << error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TransformJson, Unreadable,
    ::testing::Values(
        BadCase{"kind_wrong_case", R"({"kind": "Polish"})", "kind"},
        BadCase{"kind_not_a_string", R"({"kind": 1})", "kind"},
        BadCase{"unknown_rule", R"({"rules": ["concise", "Clarity"]})", "rules[1]"},
        BadCase{"rule_not_a_string", R"({"rules": [true]})", "rules[0]"},
        BadCase{"rules_not_an_array", R"({"rules": "concise"})", "rules"},
        BadCase{"missing_id", R"({"id": "<remove>"})", "id"}, BadCase{"null_name", R"({"name": null})", "name"},
        BadCase{"missing_examples", R"({"examples": "<remove>"})", "examples"},
        BadCase{"example_not_a_string", R"({"examples": ["a", 2]})", "examples[1]"},
        BadCase{"summary_not_a_string", R"({"summary": false})", "summary"},
        BadCase{"icon_not_a_string", R"({"icon": 7})", "icon"},
        BadCase{"shortcut_not_an_object", R"({"shortcut": "⌥1"})", "shortcut"},
        BadCase{"shortcut_without_key", R"({"shortcut": {"keyCode": 18, "modifiers": 2048}})", "shortcut.key"},
        BadCase{"shortcut_fractional_key_code", R"({"shortcut": {"keyCode": 18.5, "modifiers": 2048, "key": "1"}})",
                "shortcut.keyCode"},
        BadCase{"shortcut_modifiers_as_string", R"({"shortcut": {"keyCode": 18, "modifiers": "2048", "key": "1"}})",
                "shortcut.modifiers"},
        BadCase{"shortcut_key_code_too_big", R"({"shortcut": {"keyCode": 4294967314, "modifiers": 2048, "key": "1"}})",
                "shortcut.keyCode"}),
    [](const ::testing::TestParamInfo<BadCase> &row) { return std::string(row.param.name); });

} // namespace
