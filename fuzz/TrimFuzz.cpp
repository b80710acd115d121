// The trimming rules on any UTF-16, lone halves included (the set first, then the text, apart at
// the first NUL unit): a trimmed text is a middle piece of the text whose ends are outside the
// set, and the text with its lone halves replaced is well formed and as long as before.
#include "Unicode/Text.h"
#include "fuzz/FuzzCheck.h"

namespace {

// The code points of `text` with a lone half as itself.
QList<char32_t> points(QStringView text) {
    QList<char32_t> out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(QChar::surrogateToUcs4(text[i], text[i + 1]));
            ++i;
        } else {
            out.append(text[i].unicode());
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = fuzzUnits(data, size);
    const qsizetype cut = input.indexOf(QChar(0));
    const QString set = cut < 0 ? QString() : input.left(cut);
    const QString text = input.mid(cut + 1);

    const QString trimmed = Unicode::trimCharacters(text, set);
    const qsizetype at = text.indexOf(trimmed);
    fuzzCheck(at >= 0, "a trimmed text is a piece of the text", trimmed);
    const QList<char32_t> asked = points(set);
    const QList<char32_t> kept = points(trimmed);
    if (!kept.isEmpty())
        fuzzCheck(!asked.contains(kept.first()) && !asked.contains(kept.last()), "a trimmed text ends outside the set",
                  trimmed);
    for (const QString &t : {Unicode::trimWhiteSpace(text), Unicode::trimSpacesAndTabs(text)})
        fuzzCheck(text.contains(t), "a trimmed text is a piece of the text", t);

    const QString whole = Unicode::replaceLoneSurrogates(text);
    fuzzCheck(!hasLoneSurrogate(whole) && whole.size() == text.size(), "lone halves are replaced one for one", whole);
    return 0;
}
