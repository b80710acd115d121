#include "Unicode/CodePage.h"

#include <gtest/gtest.h>

namespace {

struct CodePageCase {
    const char *name;
    QByteArray bytes;
    int codePage;
    std::optional<QString> text;
};

TEST(CodePage, DecodesThroughTheNamedPage) {
    const CodePageCase cases[] = {
        {"1252 letters and the euro", QByteArrayLiteral("caf\xe9 \x80"), 1252, QStringLiteral("caf\u00e9 \u20ac")},
        {"1251 Cyrillic", QByteArrayLiteral("\xcf\xf0\xe8"), 1251, QStringLiteral("\u041f\u0440\u0438")},
        {"932 double-byte", QByteArrayLiteral("\x93\xfa\x96\x7b"), 932, QStringLiteral("\u65e5\u672c")},
        {"empty", QByteArray(), 1252, QString()},
        {"a lead byte without its trail", QByteArrayLiteral("\x93"), 932, std::nullopt},
        {"an unknown page", QByteArrayLiteral("abc"), 99999, std::nullopt},
        {"no page", QByteArrayLiteral("abc"), 0, std::nullopt},
    };
    for (const CodePageCase &c : cases)
        EXPECT_EQ(Unicode::decodeCodePage(c.bytes, c.codePage), c.text) << c.name;
}

// One decoder over runs in turn, as a document's text comes: each run decodes as it would alone,
// whatever came before it (another page, a refused run, a lead byte left without its trail), and
// a refused run leaves the text as it was.
TEST(CodePage, ADecoderTakesEachRunAsItWouldAlone) {
    const CodePageCase runs[] = {
        {"1252", QByteArrayLiteral("caf\xe9"), 1252, QStringLiteral("caf\u00e9")},
        {"the same page again", QByteArrayLiteral("\x80"), 1252, QStringLiteral("\u20ac")},
        {"another page", QByteArrayLiteral("\xcf\xf0\xe8"), 1251, QStringLiteral("\u041f\u0440\u0438")},
        {"a lead byte without its trail", QByteArrayLiteral("\x93"), 932, std::nullopt},
        {"a pair after it", QByteArrayLiteral("\x93\xfa"), 932, QStringLiteral("\u65e5")},
        {"an unknown page", QByteArrayLiteral("abc"), 99999, std::nullopt},
        {"a known one after it", QByteArrayLiteral("\xe9"), 1252, QStringLiteral("\u00e9")},
        {"empty", QByteArray(), 1251, QString()},
    };
    Unicode::CodePageDecoder decoder;
    QString text = QStringLiteral("start ");
    for (const CodePageCase &run : runs) {
        const QString before = text;
        const bool decoded = decoder.appendTo(text, run.bytes, run.codePage);
        EXPECT_EQ(decoded, run.text.has_value()) << run.name;
        EXPECT_EQ(text, before + run.text.value_or(QString())) << run.name;
    }
}

} // namespace
