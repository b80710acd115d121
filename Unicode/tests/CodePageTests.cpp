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

} // namespace
