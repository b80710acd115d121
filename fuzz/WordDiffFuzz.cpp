// The word diff of the changes panel (old and new text apart at the first NUL): joining the
// unchanged and added stretches gives the new text, and the words of the unchanged and removed
// ones are the old text's. Inputs are cut to 600 bytes a side: the comparison is quadratic,
// and longer texts only repeat the same paths more slowly.
#include "TransformKit/WordDiff.h"
#include "Unicode/Text.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

namespace {

constexpr qsizetype maxSide = 600;

// The words as the diff sees them: split at characters that start with white space (a space
// carrying a combining mark is spacing too, which QString::simplified doesn't know).
QStringList words(QStringView text) {
    QStringList out;
    QString word;
    for (const QStringView ch : Unicode::graphemes(text)) {
        if (!Unicode::isWhiteSpace(ch)) {
            word += ch;
        } else if (!word.isEmpty()) {
            out.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty())
        out.append(word);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzBytes(data, size);
    const qsizetype cut = bytes.indexOf('\0');
    if (cut < 0)
        return 0;
    const QString oldText = QString::fromUtf8(bytes.left(std::min(cut, maxSide)));
    const QString newText = QString::fromUtf8(bytes.mid(cut + 1, maxSide));
    for (const bool byCharacter : {false, true}) {
        const QList<WordDiff::Segment> segments =
            byCharacter ? WordDiff::characters(oldText, newText) : WordDiff::diff(oldText, newText);
        QString joinedNew, joinedOld;
        for (const WordDiff::Segment &s : segments) {
            if (s.kind != WordDiff::Kind::removed)
                joinedNew += s.text;
            if (s.kind != WordDiff::Kind::added)
                joinedOld += s.text;
        }
        fuzzCheck(joinedNew == newText, "unchanged and added stretches give the new text", joinedNew);
        if (byCharacter)
            fuzzCheck(joinedOld == oldText, "unchanged and removed characters give the old text", joinedOld);
        else
            fuzzCheck(words(joinedOld) == words(oldText), "unchanged and removed words give the old words", joinedOld);
        fuzzCheck(WordDiff::changeCount(segments) >= 0, "a count of changes");
    }
    return 0;
}
