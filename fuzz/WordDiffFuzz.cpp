// The word diff of the changes panel (old and new text apart at the first NUL): joining the
// unchanged and added stretches gives the new text, and the words of the unchanged and removed
// ones are the old text's. Inputs are cut to 64 bytes a side: the comparison is quadratic, and
// longer texts only repeat the same paths more slowly (the table's budget is a unit test's). At
// 128 bytes a side the target stayed under 10,000 inputs a CPU second, its time spread over the
// tokens, the table and the segments with nothing to spare in any. A table past 128 KiB would be
// mapped and unmapped by the sanitizer on every input.
#include "TransformKit/WordDiff.h"
#include "Unicode/Text.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

namespace {

constexpr qsizetype maxSide = 64;

// The words as the diff sees them: split at characters that start with white space (a space
// carrying a combining mark is spacing too, which QString::simplified doesn't know).
QList<QStringView> words(QStringView text) {
    QList<QStringView> out;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype next = Unicode::nextGraphemeBoundary(text, i);
        const bool space = Unicode::isWhiteSpace(text.mid(i, next - i));
        if (!space && start < 0)
            start = i;
        if (space && start >= 0) {
            out.append(text.mid(start, i - start));
            start = -1;
        }
        i = next;
    }
    if (start >= 0)
        out.append(text.mid(start));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const char *const begin = reinterpret_cast<const char *>(data);
    const char *const cut = std::find(begin, begin + size, '\0');
    if (cut == begin + size)
        return 0;
    const char *const newBegin = cut + 1;
    const QString oldText = QString::fromUtf8(begin, std::min<qsizetype>(cut - begin, maxSide));
    const QString newText = QString::fromUtf8(newBegin, std::min<qsizetype>(begin + size - newBegin, maxSide));
    const QList<QStringView> oldWords = words(oldText);
    for (const bool byCharacter : {false, true}) {
        const QList<WordDiff::Segment> segments =
            byCharacter ? WordDiff::characters(oldText, newText) : WordDiff::diff(oldText, newText);
        QString joinedNew, joinedOld;
        joinedNew.reserve(newText.size());
        joinedOld.reserve(oldText.size() + newText.size());
        // The old words are taken segment by segment: joined, a mark that starts an old word would
        // become part of the new spacing before it (" " and U+064B are one character, a tab and
        // U+064B are two).
        QList<QStringView> segmentWords; // views into `segments`, which outlives them
        for (const WordDiff::Segment &s : segments) {
            if (s.kind != WordDiff::Kind::removed)
                joinedNew += s.text;
            if (s.kind != WordDiff::Kind::added) {
                joinedOld += s.text;
                if (!byCharacter)
                    segmentWords += words(s.text);
            }
        }
        fuzzCheck(joinedNew == newText, "unchanged and added stretches give the new text", joinedNew);
        if (byCharacter)
            fuzzCheck(joinedOld == oldText, "unchanged and removed characters give the old text", joinedOld);
        else
            fuzzCheck(segmentWords == oldWords, "unchanged and removed words give the old words", joinedOld);
        fuzzCheck(WordDiff::changeCount(segments) >= 0, "a count of changes");
    }
    return 0;
}
