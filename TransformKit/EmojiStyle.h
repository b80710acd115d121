#pragma once

#include "Base/EnumTable.h"
#include "DictationKit/WritingTone.h"

#include <QString>
#include <QStringView>

#include <optional>

// How many emoji, and which kind, the AI pass may add to a dictated message; chosen by tone.
enum class EmojiStyle { professional, casual, expressive, upbeat };

template <> struct EnumTable<EmojiStyle> {
    static constexpr std::array cases{
        std::pair{EmojiStyle::professional, u"professional"},
        std::pair{EmojiStyle::casual, u"casual"},
        std::pair{EmojiStyle::expressive, u"expressive"},
        std::pair{EmojiStyle::upbeat, u"upbeat"},
    };
};

namespace EmojiStyles {

// The style at the tone's position: formal, casual, veryCasual, excited give professional,
// casual, expressive, upbeat.
std::optional<EmojiStyle> forTone(WritingTone tone);

// The paragraph of AI instruction for the style, sent as it stands.
QString instruction(EmojiStyle style);

// Whether a user-perceived character is an emoji: its first scalar has Emoji_Presentation, or it
// has Emoji and the character has more scalars (a keycap, a variation selector). A lone digit,
// "#" or "*" is not.
bool isEmoji(QStringView character);

// Whether `answer` differs from `original` only by emoji and white space, so the pass changed no
// word or punctuation mark.
bool onlyAddsEmoji(const QString &answer, const QString &original);

// `answer` without the emoji that `original` lacks, with the spaces they leave tidied.
QString removingAdded(const QString &answer, const QString &original);

} // namespace EmojiStyles
