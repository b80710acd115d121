// Redaction of the live session's error texts: the first line names a secret, the rest is the
// text. Nothing it returns holds a lone surrogate the text didn't, and no twelve characters of
// the secret stay visible as they were written.
#include "EngineKit/GeminiLiveWire.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Error texts are a line or two; the piece search is quadratic in the text and the secret, so
    // longer inputs only repeat the same paths more slowly.
    const QString input = fuzzUnits(data, std::min<size_t>(size, 1024));
    const qsizetype cut = input.indexOf(u'\n');
    if (cut < 0)
        return 0;
    const QString secret = input.left(cut);
    const QString text = input.mid(cut + 1);
    const QString out = GeminiLiveWire::redact(text, {secret});
    fuzzCheck(GeminiLiveWire::redact(text, {secret}) == out, "redaction is repeatable", out);
    const bool wellFormed = !hasLoneSurrogate(text) && !hasLoneSurrogate(secret);
    if (wellFormed)
        fuzzCheck(!hasLoneSurrogate(out), "redaction cuts no character in half", out);
    const QString described = GeminiLiveWire::describeSocketError(text, {secret});
    if (wellFormed)
        fuzzCheck(!hasLoneSurrogate(described), "a described error cuts no character in half", described);
    // Percent signs and the marker's own characters could make the text another piece; without
    // them a verbatim run of the secret is always found.
    if (!wellFormed || secret.contains(u'%') || text.contains(u'%') || secret.contains(u'<') || secret.contains(u'>'))
        return 0;
    // Where each character of the secret starts (taken from the secret itself: QString::fromUcs4
    // would drop a U+FEFF at the start of a run as a byte-order mark).
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < secret.size(); i += secret[i].isHighSurrogate() ? 2 : 1)
        starts.append(i);
    starts.append(secret.size());
    for (qsizetype i = 0; i + 12 < starts.size(); ++i) {
        const QStringView run = QStringView(secret).mid(starts[i], starts[i + 12] - starts[i]);
        fuzzCheck(!out.contains(run), "no twelve characters of the secret stay visible", out);
    }
    return 0;
}
