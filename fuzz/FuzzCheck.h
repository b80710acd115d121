#pragma once

#include <QByteArray>
#include <QString>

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
