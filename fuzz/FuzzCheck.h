#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Each target's entry point, called by libFuzzer or by the replay driver.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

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

// The input as a command line: the program's name, then the input split at NUL bytes, each part
// read as UTF-8 (invalid bytes become U+FFFD). The parts are decoded straight from the input: a
// copy of it split into byte arrays was three allocations a part and a third of a target's time.
inline QStringList fuzzArguments(const uint8_t *data, size_t size) {
    const char *const begin = reinterpret_cast<const char *>(data);
    const char *const end = begin + size;
    QStringList arguments;
    arguments.reserve(qsizetype(std::count(begin, end, '\0')) + 2);
    arguments << QStringLiteral("tavlo");
    for (const char *part = begin;;) {
        const char *const stop = std::find(part, end, '\0');
        arguments << QString::fromUtf8(part, stop - part);
        if (stop == end)
            return arguments;
        part = stop + 1;
    }
}
