// The live session's wire helpers on outside text: an endpoint's origin is its own origin, an
// escaped query value decodes to itself and adds no field, and a traced frame is whole text.
#include "EngineKit/GeminiLiveWire.h"
#include "fuzz/FuzzCheck.h"

#include <QUrl>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Endpoints, query values and traced frames (cut at 400 bytes) are short.
    const QByteArray bytes = fuzzBytes(data, std::min<size_t>(size, 4096));
    const QString text = QString::fromUtf8(bytes);

    if (const std::optional<QString> origin = GeminiLiveWire::endpointOrigin(text)) {
        fuzzCheck(origin->startsWith(u"wss://") || origin->startsWith(u"ws://"), "an origin is a socket URL", *origin);
        fuzzCheck(GeminiLiveWire::endpointOrigin(*origin) == origin, "an origin is its own origin", *origin);
    }

    const QString escaped = GeminiLiveWire::escape(text);
    for (const QChar c : escaped)
        fuzzCheck(c != u'&' && c != u'=' && c != u'+' && c != u'#' && c.unicode() > 0x20 && c.unicode() < 0x7f,
                  "an escaped value adds no query field", escaped);
    fuzzCheck(QUrl::fromPercentEncoding(escaped.toLatin1()) == text, "an escaped value decodes to itself", escaped);

    const QString line = GeminiLiveWire::traceLine(bytes, size % 2 ? std::optional<double>(size / 7.0) : std::nullopt);
    fuzzCheck(!hasLoneSurrogate(line) && line.endsWith(u'\n'), "a trace line is whole text", line);
    GeminiLiveWire::traceFlag(bytes);

    if (size >= sizeof(float)) {
        float sample;
        std::memcpy(&sample, data, sizeof sample);
        const std::int16_t pcm = GeminiLiveWire::toPcm16(sample);
        if (std::isnan(sample))
            fuzzCheck(pcm == 0, "silence for no number");
        else if (sample >= 1.0f || sample <= -1.0f)
            fuzzCheck(pcm == 32767 || pcm == -32767, "a loud sample is clipped");
    }
    return 0;
}
