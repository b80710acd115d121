// The live session's messages from the server: decoding is repeatable, every text it gives holds
// whole characters, a transcript comes trimmed, and a transcript sent back in a message of its
// own decodes to itself.
#include "Base/Json.h"
#include "EngineKit/GeminiLiveWire.h"
#include "fuzz/FuzzCheck.h"

#include <QJsonObject>

namespace {

void wholeText(const std::optional<QString> &text, const char *what) {
    if (text)
        fuzzCheck(!hasLoneSurrogate(*text), what, *text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray frame = fuzzBytes(data, size);
    const std::optional<GeminiLiveWire::ServerMessage> message = GeminiLiveWire::decodeServerMessage(frame);
    if (!message)
        return 0;
    const std::optional<GeminiLiveWire::ServerMessage> again = GeminiLiveWire::decodeServerMessage(frame);
    fuzzCheck(again && again->final == message->final && again->interim == message->interim &&
                  again->error == message->error,
              "decoding is repeatable");
    wholeText(message->error, "an error's text holds whole characters");
    wholeText(message->interim, "the words heard so far hold whole characters");
    wholeText(message->final, "a transcript holds whole characters");
    if (message->final) {
        fuzzCheck(*message->final == message->final->trimmed(), "a transcript comes trimmed", *message->final);
        const QJsonObject echo{
            {QStringLiteral("serverContent"), QJsonObject{{QStringLiteral("inputTranscription"),
                                                           QJsonObject{{QStringLiteral("text"), *message->final}}}}}};
        const std::optional<GeminiLiveWire::ServerMessage> back =
            GeminiLiveWire::decodeServerMessage(Json::toCompactBytes(echo));
        fuzzCheck(back && back->final == message->final, "a transcript sent back decodes to itself", *message->final);
    }
    return 0;
}
