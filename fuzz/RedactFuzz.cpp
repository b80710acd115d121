// Redaction of the live session's error texts: the first line names a secret, the rest is the
// text. Nothing it returns holds a lone surrogate the text didn't; no run of twelve characters of
// the secret stays readable, in any case or behind one level of %XX escapes; and text around the
// secret that can't be part of it stays as it was.
//
// The checks here don't share the product's folding or search: Qt's own case-insensitive
// comparison on the output, and a percent-decoder of their own.
#include "EngineKit/GeminiLiveWire.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

namespace {

// The shortest run of the secret that must not stay readable.
constexpr qsizetype shortestPiece = 12;
// Secrets are tokens and keys: longer ones only make the checks below slower.
constexpr qsizetype longestSecret = 256;
// A text starting with this is repeated to a long error frame: a redaction that grows faster
// than its text shows there as a time-out of the run.
constexpr char16_t longFrame = 0x0001;
constexpr qsizetype longFrameSize = 1 << 20;

const QString hidden = QStringLiteral("<redacted>");

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// Every "%XX" read as the character U+00XX, once (what a server's echo of an escaped URL shows).
QString percentDecoded(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += QChar(char16_t(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2])));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The runs of `shortestPiece` characters of the secret (whole characters).
QList<QStringView> runsOf(const QString &secret) {
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < secret.size(); i += secret[i].isHighSurrogate() ? 2 : 1)
        starts.append(i);
    starts.append(secret.size());
    QList<QStringView> runs;
    for (qsizetype i = 0; i + shortestPiece < starts.size(); ++i)
        runs.append(QStringView(secret).mid(starts[i], starts[i + shortestPiece] - starts[i]));
    return runs;
}

void checkNothingReadable(const QString &out, const QList<QStringView> &runs) {
    const QString decoded = percentDecoded(out);
    for (const QStringView run : runs) {
        fuzzCheck(!out.contains(run, Qt::CaseInsensitive), "no twelve characters of the secret stay readable", out);
        fuzzCheck(!decoded.contains(run, Qt::CaseInsensitive),
                  "no twelve characters of the secret stay readable behind %XX escapes", out);
    }
}

// `part` without the characters that could be a piece of the secret or start a hidden value: the
// secret's own characters in any case, '%' (an escape), '=' (a "key=" value) and lone halves.
QString harmless(QStringView part, const QString &secret) {
    QString out;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c.isSurrogate())
            continue;
        if (c == u'%' || c == u'=' || secret.contains(c, Qt::CaseInsensitive))
            continue;
        out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString input = fuzzUnits(data, size);
    const qsizetype cut = input.indexOf(u'\n');
    if (cut < 0 || cut > longestSecret)
        return 0;
    const QString secret = input.left(cut);
    QString text = input.mid(cut + 1);
    const bool wellFormed = !hasLoneSurrogate(text) && !hasLoneSurrogate(secret);

    if (text.startsWith(QChar(longFrame)) && text.size() > 1) {
        const QString unit = text.mid(1);
        text.clear();
        text.reserve(longFrameSize + unit.size());
        while (text.size() < longFrameSize)
            text += unit;
        const QString out = GeminiLiveWire::redact(text, {secret});
        if (wellFormed)
            fuzzCheck(!hasLoneSurrogate(out), "redaction cuts no character in half", out.left(400));
        return 0;
    }

    const QString out = GeminiLiveWire::redact(text, {secret});
    fuzzCheck(GeminiLiveWire::redact(text, {secret}) == out, "redaction is repeatable", out);
    if (wellFormed)
        fuzzCheck(!hasLoneSurrogate(out), "redaction cuts no character in half", out);
    const QString described = GeminiLiveWire::describeSocketError(text, {secret});
    if (wellFormed)
        fuzzCheck(!hasLoneSurrogate(described), "a described error cuts no character in half", described);
    // A secret holding '%' is itself compared decoded, and one holding the marker's brackets could
    // be read across a marker: left to the checks above.
    if (!wellFormed || secret.contains(u'%') || secret.contains(u'<') || secret.contains(u'>'))
        return 0;
    const QList<QStringView> runs = runsOf(secret);
    checkNothingReadable(out, runs);
    checkNothingReadable(described, runs);

    // Harmless text on both sides of the same text, apart by line breaks (never in the secret, and
    // the end of a "key=" value): both stay as they were.
    const qsizetype firstBreak = text.indexOf(u'\n');
    const QString before = harmless(QStringView(text).left(firstBreak < 0 ? 0 : firstBreak), secret);
    const QString after = harmless(QStringView(text).mid(text.lastIndexOf(u'\n') + 1), secret);
    const QString framed = before + u'\n' + text + u'\n' + after;
    const QString framedOut = GeminiLiveWire::redact(framed, {secret});
    fuzzCheck(framedOut.startsWith(before + u'\n') && framedOut.endsWith(u'\n' + after), "nothing harmless is hidden",
              framedOut);
    checkNothingReadable(framedOut, runs);
    return 0;
}
