// The sign-in callback handed to a second start on its command line (arguments apart at NUL
// bytes): an accepted URL is a "tavlo" URL within the line limit, and the text forwarded to the
// running instance reads back as the same URL.
#include "Tavlo/System/CallbackForwarder.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList arguments = fuzzArguments(data, size);
    const std::optional<QUrl> url = CallbackForwarder::callbackIn(arguments);
    if (!url)
        return 0;
    fuzzCheck(url->scheme().compare(u"tavlo", Qt::CaseInsensitive) == 0, "a callback is a tavlo URL", url->toString());
    const QString message = url->toString(QUrl::FullyEncoded);
    fuzzCheck(message.size() <= CallbackForwarder::maxURLLength, "a callback fits the line", message);
    const std::optional<QUrl> again = CallbackForwarder::callbackURL(message);
    fuzzCheck(again.has_value(), "a forwarded callback is accepted", message);
    fuzzCheck(again->toString(QUrl::FullyEncoded) == message, "a forwarded callback reads back unchanged",
              again->toString(QUrl::FullyEncoded));
    return 0;
}
