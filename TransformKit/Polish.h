#pragma once

#include "Base/EnumTable.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <optional>

// The text rules around an AI rewrite: the polish rules a transform switches on, the check that a
// selection can be transformed, the word count, and the finishing of the model's reply.
namespace Polish {

// Declaration order is also the order of the rule lines in the instruction.
enum class Rule { concise, clarity, reorder, structure, tone, mainPoint, impact };

inline size_t qHash(Rule rule, size_t seed = 0) noexcept { return ::qHash(int(rule), seed); }

// The rule as the transform editor lists it ("Make it more concise").
QString title(Rule rule);

// The rules of the built-in Polish transform: all but mainPoint and impact.
const QSet<Rule> &defaultRules();

// How many words a selection may have, both ends included.
struct WordRange {
    qsizetype lowerBound;
    qsizetype upperBound;
    constexpr bool contains(qsizetype n) const { return n >= lowerBound && n <= upperBound; }
};
inline constexpr WordRange wordLimit{1, 1000};

// Why a selection cannot be transformed.
struct Problem {
    enum class Kind { empty, tooLong };

    Kind kind = Kind::empty;
    qsizetype words = 0; // for tooLong: the selection's word count

    static Problem empty() { return {Kind::empty, 0}; }
    static Problem tooLong(qsizetype words) { return {Kind::tooLong, words}; }

    // The text shown on the indicator.
    QString description() const;

    bool operator==(const Problem &) const = default;
};

// Maximal runs of characters that are not white space (line breaks count as white space).
qsizetype wordCount(const QString &text);

// Nothing when the selection has 1 to 1000 words.
std::optional<Problem> check(const QString &text);

// The model's reply as the text to put in place of `original` (the text sent for rewriting):
// trimmed, unwrapped from <text> tags, a code fence and added quotes, dashes rewritten, with the
// original's outer white space put back. Nothing when no text is left: an empty reply must never
// replace the selection, so the caller keeps it and shows emptyReplyDescription().
std::optional<QString> finish(const QString &reply, const QString &original);

// The problem shown when finish() leaves nothing.
QString emptyReplyDescription();

} // namespace Polish

template <> struct EnumTable<Polish::Rule> {
    static constexpr std::array cases{
        std::pair{Polish::Rule::concise, u"concise"}, std::pair{Polish::Rule::clarity, u"clarity"},
        std::pair{Polish::Rule::reorder, u"reorder"}, std::pair{Polish::Rule::structure, u"structure"},
        std::pair{Polish::Rule::tone, u"tone"},       std::pair{Polish::Rule::mainPoint, u"mainPoint"},
        std::pair{Polish::Rule::impact, u"impact"},
    };
};
