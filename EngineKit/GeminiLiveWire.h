#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The small pure pieces of the live speech protocol: sample conversion, the credential's
// escaping, the endpoint check, keeping secrets out of texts, the debug trace line and what a
// server message says.
namespace GeminiLiveWire {

// A float sample as signed 16-bit PCM: [-1, 1] scaled by 32767 and truncated toward zero,
// clamped outside it (never -32768). NaN is silence.
std::int16_t toPcm16(float sample);

// Percent-encodes (UTF-8, upper-case hex) everything outside what a URL query may hold
// literally, and always '&', '=' and '+', so a credential cannot add or change query fields.
QString escape(const QString &value);

// The endpoint as "scheme://host[:port]", or nothing when it is not an origin: wss:// anywhere,
// ws:// only for a loopback host (so tests can use a local server), no user info, path, query
// or fragment.
std::optional<QString> endpointOrigin(const QString &endpoint);

// `text` with every secret (and any "access_token=" or "key=" query value) replaced, for texts
// that come from the socket layer or the server and may quote the URL.
QString redact(QString text, const QStringList &secrets);

// A socket failure as the user reads it, redacted: a handshake the server answered with an HTTP
// status becomes "the speech service refused the connection (HTTP 401)"; any other text is
// Qt's own.
QString describeSocketError(const QString &qtText, const QStringList &secrets);

// One trace line for a received frame: "[gemini <tag>] <first 400 bytes>\n"; the tag is
// "while speaking" before the stream end, else "+0.35s after end".
QString traceLine(const QByteArray &frame, std::optional<double> secondsAfterEnd);

// Whether TAVLO_GEMINI_DEBUG's value turns the trace on: exactly "1".
bool traceFlag(const std::optional<QByteArray> &value);

// What one message from the server says; every text holds whole characters only (half a
// surrogate pair from a JSON escape becomes U+FFFD).
struct ServerMessage {
    bool setupComplete = false;
    std::optional<bool> voiceActive; // ACTIVITY_START or ACTIVITY_END
    // The error's own message, or the whole error object when it has none (then only for the
    // log); not yet redacted.
    std::optional<QString> error;
    bool errorHasMessage = false;
    bool generationComplete = false;
    std::optional<QString> interim; // the words heard so far
    std::optional<QString> final;   // the transcript of a stretch, trimmed (may be empty)
};

// A frame that isn't a JSON object says nothing.
std::optional<ServerMessage> decodeServerMessage(const QByteArray &frame);

} // namespace GeminiLiveWire
