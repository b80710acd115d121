#include "TransformKit/EmojiStyle.h"

#include "Unicode/Text.h"

#include <QSet>

namespace EmojiStyles {

std::optional<EmojiStyle> forTone(WritingTone tone) {
    const auto tones = allCases<WritingTone>();
    const auto styles = allCases<EmojiStyle>();
    for (std::size_t i = 0; i < tones.size() && i < styles.size(); ++i)
        if (tones[i] == tone)
            return styles[i];
    return std::nullopt;
}

QString instruction(EmojiStyle style) {
    if (style == EmojiStyle::professional)
        return QStringLiteral("Emoji: the user likes ") +
               QStringLiteral("a rare, businesslike one such as ✅ 📅 📌 📎 🙏 👍") +
               QStringLiteral(" in their formal messages, only where it marks something useful: a task done or "
                              "approved (✅), a date, deadline or meeting (📅), a key point (📌), an attachment (📎) "
                              "or thanks (🙏). Most messages get none, and never one for feelings, jokes or bad "
                              "news. At most one in all. Put it at the end of the sentence it belongs to; never in "
                              "place of a word, or inside names, numbers, addresses, links or code. Keep any emoji "
                              "already there.");

    QString middle;
    switch (style) {
    case EmojiStyle::casual:
        middle = QStringLiteral(
            "simple, warm, everyday ones such as 🙂 😊 👍 🙏 😂 \u2764\uFE0F, never over the top");
        break;
    case EmojiStyle::expressive:
        middle = QStringLiteral(
            "expressive ones with personality that add character, such as 😅 🥹 🙌 ✨ 🔥 😂 🤞 💪, "
            "playful like texting a friend");
        break;
    case EmojiStyle::upbeat:
        middle = QStringLiteral("upbeat ones that celebrate or encourage, such as 🎉 🙌 🚀 ✨ 👏, only for genuinely "
                                "good news or excitement");
        break;
    case EmojiStyle::professional:
        break;
    }
    return QStringLiteral("Emoji: the user likes a few emoji in their dictated messages, ") + middle +
           QStringLiteral(". Add one only where the words carry a feeling (warmth, thanks, excitement, humour, "
                          "sympathy) and an emoji makes the message sound more human. Most messages get none: plain "
                          "information, instructions, questions and serious or bad news stay without. At most one "
                          "per paragraph and two in all, never two in a row. Put it at the end of the sentence or "
                          "clause it belongs to; never put one in place of a word, or inside names, numbers, "
                          "addresses, links or code. Keep any emoji already there.");
}

bool isEmoji(QStringView character) {
    if (character.isEmpty())
        return false;
    const char32_t first = Unicode::firstCodePoint(character);
    if (Unicode::isEmojiPresentation(first))
        return true;
    const qsizetype firstLength = QChar::requiresSurrogates(first) ? 2 : 1;
    return Unicode::isEmoji(first) && character.size() > firstLength;
}

namespace {

// The characters that are neither emoji nor white space, in order.
QString bare(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QStringView ch : Unicode::graphemes(text))
        if (!isEmoji(ch) && !Unicode::isWhiteSpace(ch))
            out += ch;
    return out;
}

} // namespace

bool onlyAddsEmoji(const QString &answer, const QString &original) { return bare(answer) == bare(original); }

QString removingAdded(const QString &answer, const QString &original) {
    QSet<QString> kept;
    for (const QStringView ch : Unicode::graphemes(original))
        if (isEmoji(ch))
            kept.insert(ch.toString());

    QString out;
    out.reserve(answer.size());
    for (const QStringView ch : Unicode::graphemes(answer))
        if (!isEmoji(ch) || kept.contains(ch.toString()))
            out += ch;

    while (out.contains(QStringLiteral("  ")))
        out.replace(QStringLiteral("  "), QStringLiteral(" "));
    for (const char16_t mark : {u'.', u',', u'!', u'?', u':', u';', u'\n'})
        out.replace(QString(u' ') + QChar(mark), QString(QChar(mark)));
    return Unicode::trimSpacesAndTabs(out);
}

} // namespace EmojiStyles
