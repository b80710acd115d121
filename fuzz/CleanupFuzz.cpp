// The cleanup every transcript goes through: whole text in, whole text out, and the split into
// prose and code spans loses nothing. Inputs are cut to 500 bytes: the rules run over the text several times
// (a sanitized run spends most of it making and freeing the rules' matchers), and longer transcripts only repeat
// the same paths more slowly.
#include "DictationKit/PostProcessor.h"
#include "fuzz/FuzzCheck.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text = QString::fromUtf8(fuzzBytes(data, std::min<size_t>(size, 500)));
    const QString cleaned = PostProcessor::clean(text);
    fuzzCheck(!hasLoneSurrogate(cleaned), "cleaned text is whole text", cleaned);
    fuzzCheck(PostProcessor::mapProse(text, [](const QString &prose) { return prose; }) == text,
              "code spans and prose are all of the text", text);
    return 0;
}
