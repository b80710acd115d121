#include "TransformKit/EmojiStyle.h"
#include "TransformKit/Transform.h"

#include <gtest/gtest.h>

namespace {

QString q(const char *s) { return QString::fromUtf8(s); }

TEST(EmojiStyle, RawStringsAndToneMapping) {
    EXPECT_EQ(toString(EmojiStyle::expressive), q("expressive"));
    EXPECT_EQ(fromString<EmojiStyle>(u"upbeat"), EmojiStyle::upbeat);
    EXPECT_EQ(fromString<EmojiStyle>(u"Upbeat"), std::nullopt);
    EXPECT_EQ(EmojiStyles::forTone(WritingTone::formal), EmojiStyle::professional);
    EXPECT_EQ(EmojiStyles::forTone(WritingTone::casual), EmojiStyle::casual);
    EXPECT_EQ(EmojiStyles::forTone(WritingTone::veryCasual), EmojiStyle::expressive);
    EXPECT_EQ(EmojiStyles::forTone(WritingTone::excited), EmojiStyle::upbeat);
}

TEST(EmojiStyle, CasualHeartCarriesItsVariationSelector) {
    EXPECT_TRUE(EmojiStyles::instruction(EmojiStyle::casual).contains(QString::fromUtf16(u"😂 \u2764\uFE0F, never")));
}

TEST(EmojiStyle, EmojiOnlyTransform) {
    const Transform &t = Transform::emojiOnly();
    EXPECT_EQ(t.id, q("emoji-only"));
    EXPECT_EQ(t.kind, Transform::Kind::custom);
    EXPECT_EQ(t.name, q("Emoji"));
    EXPECT_TRUE(t.summary.isEmpty() && t.rules.isEmpty() && t.examples.isEmpty());
    EXPECT_EQ(t.shortcut, std::nullopt);
    EXPECT_EQ(t.icon, std::nullopt);
    EXPECT_TRUE(t.instructions.endsWith(q("if none fits, return the text unchanged.")));
}

struct CharCase {
    const char *character;
    bool emoji;
};

void PrintTo(const CharCase &c, std::ostream *os) { *os << '"' << c.character << '"'; }

class IsEmoji : public ::testing::TestWithParam<CharCase> {};

TEST_P(IsEmoji, PerCharacter) { EXPECT_EQ(EmojiStyles::isEmoji(q(GetParam().character)), GetParam().emoji); }

INSTANTIATE_TEST_SUITE_P(EmojiStyle, IsEmoji,
                         ::testing::Values(CharCase{"🎉", true}, CharCase{"1\uFE0F\u20E3", true},
                                           CharCase{"#\uFE0F\u20E3", true}, CharCase{"\u2764\uFE0F", true},
                                           CharCase{"👍🏽", true}, CharCase{"👩\u200D💻", true}, CharCase{"🇵🇹", true},
                                           CharCase{"⌚", true}, CharCase{"1", false}, CharCase{"#", false},
                                           CharCase{"*", false},
                                           CharCase{"\u2764", false}, // text presentation by default
                                           CharCase{"a", false}, CharCase{"é", false}, CharCase{"", false}));

struct AddsCase {
    const char *answer;
    const char *original;
    bool onlyEmoji;
};

void PrintTo(const AddsCase &c, std::ostream *os) { *os << '"' << c.answer << "\" vs \"" << c.original << '"'; }

class OnlyAddsEmoji : public ::testing::TestWithParam<AddsCase> {};

TEST_P(OnlyAddsEmoji, ComparesTheBareText) {
    EXPECT_EQ(EmojiStyles::onlyAddsEmoji(q(GetParam().answer), q(GetParam().original)), GetParam().onlyEmoji);
}

INSTANTIATE_TEST_SUITE_P(EmojiStyle, OnlyAddsEmoji,
                         ::testing::Values(AddsCase{"Great news! 🎉", "Great news!", true},
                                           AddsCase{"Great news 🎉", "Great news!", false},
                                           AddsCase{"See you at 5 \u2764\uFE0F", "See you at 5", true},
                                           AddsCase{"See you at five", "See you at 5", false},
                                           AddsCase{"Line one\n\nLine two", "Line one\nLine two", true},
                                           AddsCase{"Thanks", "Thanks 🙏", true},             // an emoji removed
                                           AddsCase{"🙏 Thanks", "Thanks 🙏", true},           // an emoji moved
                                           AddsCase{"Thanks 1\uFE0F\u20E3", "Thanks", true}, // keycap
                                           AddsCase{"Thanks 1", "Thanks", false},            // a plain digit is text
                                           AddsCase{"Thanks.", "Thanks", false}, AddsCase{"", "", true}));

TEST(EmojiStyle, RemovingAddedKeepsTheOriginalsEmoji) {
    const struct {
        const char *answer;
        const char *original;
        const char *expected;
    } cases[] = {
        {"Thanks 🙏 so much 😊 !", "Thanks 🙏 so much!", "Thanks 🙏 so much!"},
        {"🎉 Done , see you 🚀 ; ok 🚀 :", "Done, see you; ok:", "Done, see you; ok:"},
        {"Ok 👍🏽\nNext 🎉 line 🎉.", "Ok\nNext line.", "Ok\nNext line."},
        {"Wow  🔥   really 🔥 ?", "Wow really?", "Wow really?"},
        {"Love it \u2764\uFE0F", "Love it \u2764\uFE0F", "Love it \u2764\uFE0F"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EmojiStyles::removingAdded(q(c.answer), q(c.original)), q(c.expected)) << c.answer;
}

} // namespace
