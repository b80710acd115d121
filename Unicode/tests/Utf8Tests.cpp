#include "Unicode/Utf8.h"

#include <QByteArray>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

bool decodes(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decodes only when made a string
    return !decoder.hasError();
}

// The validator must agree with the decoder that later decodes the same bytes, fed at once or
// split at every byte.
TEST(Utf8Validator, AgreesWithTheDecoder) {
    const struct {
        const char *name;
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {"empty", "", true},
        {"ASCII longer than a word", "plain ASCII text, well over eight bytes", true},
        {"two, three and four bytes", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
        {"byte-order mark", "\xef\xbb\xbfhi", true},
        {"last code point", "\xf4\x8f\xbf\xbf", true},
        {"noncharacters", "\xef\xbf\xbe \xef\xb7\x90", true},
        {"last before the surrogates", "\xed\x9f\xbf", true},
        {"first after the surrogates", "\xee\x80\x80", true},
        {"zero bytes", QByteArray(9, '\0'), true},
        {"Latin-1", "caf\xe9 au lait, with more text after it", false},
        {"lone continuation", "a\x80", false},
        {"overlong two bytes", "\xc0\xaf", false},
        {"overlong C1", "\xc1\xbf", false},
        {"overlong three bytes", "\xe0\x9f\xbf", false},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
        {"surrogate", "\xed\xa0\x80", false},
        {"past U+10FFFF", "\xf4\x90\x80\x80", false},
        {"F5 lead", "\xf5\x80\x80\x80", false},
        {"FF", "\xff", false},
        {"cut at the end", "ok \xe2\x82", false},
        {"lead then ASCII", "\xe2\x82x", false},
        {"invalid after eight ASCII bytes", "12345678\x80", false},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(decodes(c.bytes), c.valid) << c.name << ": the table disagrees with the decoder";
        Unicode::Utf8Validator whole;
        whole.feed(c.bytes);
        EXPECT_EQ(whole.finish(), c.valid) << c.name;
        Unicode::Utf8Validator split;
        for (char byte : c.bytes)
            split.feed(QByteArrayView(&byte, 1));
        EXPECT_EQ(split.finish(), c.valid) << c.name << ", a byte at a time";
    }
}

TEST(Utf8Validator, StaysInvalidOnceInvalid) {
    Unicode::Utf8Validator utf8;
    EXPECT_FALSE(utf8.feed("\xff"));
    EXPECT_FALSE(utf8.feed("fine"));
    EXPECT_FALSE(utf8.finish());
}

} // namespace
