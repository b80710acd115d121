#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

// A property the decoders promise, checked on every fuzzed input: a broken one ends the run with
// the input saved by libFuzzer, as a crash would.
inline void fuzzCheck(bool holds, const char *what, const QString &detail = {}) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

inline QByteArray fuzzBytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// Whether `text` holds half of a surrogate pair without the other half.
inline bool hasLoneSurrogate(const QString &text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// The input as UTF-16 units taken two bytes at a time: every sequence of units, lone surrogate
// halves included, as a QString can hold them.
inline QString fuzzUnits(const uint8_t *data, size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return text;
}

// The input split at NUL bytes, each part read as UTF-8 (invalid bytes become U+FFFD).
inline QStringList fuzzParts(const uint8_t *data, size_t size) {
    QStringList parts;
    for (const QByteArray &part : fuzzBytes(data, size).split('\0'))
        parts << QString::fromUtf8(part);
    return parts;
}
