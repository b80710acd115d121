#include "Tavlo/Decoders/RtfText.h"
#include "Tavlo/Decoders/SampleFile.h"
#include "Unicode/Text.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QString fixture(const QString &name) { return QDir(QStringLiteral(TAVLO_TEST_DATA)).filePath(name); }

class SampleFileTest : public ::testing::Test {
protected:
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SampleFileTest, KeepsTheFirstCharactersAsRead) {
    // e + combining acute: 10,000 user-perceived characters in 20,000 code units, led by spaces
    // that count as characters and stay
    QString text = u"  "_s;
    for (int i = 0; i < 9998; ++i)
        text += u"e\u0301"_s;
    ASSERT_EQ(Unicode::graphemeCount(text), 10000);
    const std::optional<QString> sample = SampleFile::read(write(u"long.txt"_s, text.toUtf8()));
    ASSERT_TRUE(sample);
    EXPECT_EQ(Unicode::graphemeCount(*sample), 4000);
    EXPECT_TRUE(text.startsWith(*sample));
    EXPECT_TRUE(sample->endsWith(u"e\u0301"_s)) << "no cluster is cut";

    EXPECT_EQ(SampleFile::read(write(u"short.md"_s, "  just this\n")), u"  just this\n"_s);
}

TEST_F(SampleFileTest, SkipsWhatIsNotASample) {
    const struct {
        const char *name;
        QString path;
    } cases[] = {
        {"Latin-1, not UTF-8", fixture(u"sample-latin1.txt"_s)},
        {"Latin-1 at the very end", write(u"cut.txt"_s, "caf\xe9")},
        {"a sequence cut short", write(u"cut.md"_s, "ok \xe2\x82")},
        {"spaces and a tab", fixture(u"sample-blank.txt"_s)},
        {"only line breaks", fixture(u"sample-breaks.markdown"_s)},
        {"empty", write(u"empty.txt"_s, {})},
        {"missing", dir.filePath(u"missing.txt"_s)},
        {"a folder", dir.path()},
        {"a device", u"/dev/zero"_s},
        {"RTF that is no RTF", write(u"plain.rtf"_s, "just text")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SampleFile::read(c.path), std::nullopt) << c.name;
}

TEST_F(SampleFileTest, DropsTheByteOrderMark) {
    EXPECT_EQ(SampleFile::read(fixture(u"sample-bom.md"_s)), u"Hello from a BOM\n"_s);
}

TEST_F(SampleFileTest, ReadsRtfByItsExtensionInAnyCase) {
    EXPECT_EQ(SampleFile::read(fixture(u"sample.RTF"_s)), u"caf\u00e9 \u20ac ok\nnext"_s);
    // the same bytes under another name are just text
    QFile rtf(fixture(u"sample.RTF"_s));
    ASSERT_TRUE(rtf.open(QIODevice::ReadOnly));
    const QByteArray bytes = rtf.readAll();
    EXPECT_EQ(SampleFile::read(write(u"sample.txt"_s, bytes)), QString::fromUtf8(bytes));
}

// Past its first few hundred kilobytes a file is only checked, not decoded: the sample must be
// the same as from the whole text, and a fault anywhere must still refuse the file.
TEST_F(SampleFileTest, ReadsLargeFilesLikeSmallOnes) {
    const QByteArray line = QStringLiteral("Na\u00efve caf\u00e9 \u2014 \U0001F600 e\u0301 ok\n").toUtf8();
    QByteArray mixed;
    while (mixed.size() < 1024 * 1024)
        mixed += line;
    QByteArray combining = "x";
    while (combining.size() < 600 * 1024)
        combining += "\xcc\x81"; // one cluster of 300,000 marks
    combining += "\ntail";
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"mixed text", mixed},
        {"mixed text with a byte-order mark", "\xef\xbb\xbf" + mixed},
        {"spaces before the first word", QByteArray(700 * 1024, ' ') + "word"},
        {"one long cluster", combining},
    };
    for (const auto &c : cases) {
        const std::optional<QString> sample = SampleFile::read(write(u"large.txt"_s, c.bytes));
        EXPECT_EQ(sample,
                  SampleFile::sample(QString::fromUtf8(c.bytes.startsWith("\xef\xbb\xbf") ? c.bytes.mid(3) : c.bytes)))
            << c.name;
    }

    const struct {
        const char *name;
        QByteArray bytes;
    } broken[] = {
        {"Latin-1 far past the head", mixed + "caf\xe9" + mixed},
        {"a sequence cut at the very end", mixed + "\xf0\x9f\x98"},
        {"only spaces", QByteArray(700 * 1024, ' ')},
    };
    for (const auto &c : broken)
        EXPECT_EQ(SampleFile::read(write(u"broken.txt"_s, c.bytes)), std::nullopt) << c.name;
}

TEST_F(SampleFileTest, LeavesFilesOverTheCapUnread) {
    const QString path = dir.filePath(u"huge.txt"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("valid text");
    ASSERT_TRUE(file.resize(17 * 1024 * 1024)); // sparse: nothing written beyond the start
    file.close();
    EXPECT_EQ(SampleFile::read(path), std::nullopt);

    ASSERT_TRUE(QFile::resize(path, SampleFile::maxBytes));
    // zero bytes are valid UTF-8, so a file at the cap is read
    EXPECT_TRUE(SampleFile::read(path));
}

TEST(RtfText, ReadsThePlainText) {
    const struct {
        QByteArray rtf;
        QString text;
    } cases[] = {
        {QByteArrayLiteral("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}{\\colortbl;\\red0\\green0\\blue0;}"
                           "\\f0 caf\\'e9 \\u8364? ok\\par next}"),
         u"caf\u00e9 \u20ac ok\nnext"_s},
        {"{\\rtf1 a\\line b\\tab c\\~d\\_e\\-f}", u"a\nb\tc\u00a0d\u2011ef"_s},
        {"{\\rtf1 \\{\\}\\\\}", u"{}\\"_s},
        {"{\\rtf1 {\\*\\generator Writer;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}body}", u"body"_s},
        {"{\\rtf1 {\\header head}{\\footer foot}{\\pict 0a0b}{\\object x}{\\*\\unknown y}kept}", u"kept"_s},
        // code page of the document, double-byte pairs included
        {"{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", u"\u041f\u0440\u0438"_s},
        {"{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}", u"\u65e5\u672c"_s},
        // negative escapes, surrogate pairs, \uc of the group
        {"{\\rtf1 \\u-3971?}", u"\uf07d"_s},
        {"{\\rtf1 \\u55357?\\u56832?}", u"\U0001F600"_s},
        {"{\\rtf1 \\uc2\\u8364 EUx{\\uc0\\u8364 y}\\u233\\'e9\\'e9z}", u"\u20acx\u20acy\u00e9z"_s},
        {"{\\rtf1 \\u55357?only}", u"\ufffdonly"_s},
        // binary data is skipped whole, braces and all
        {"{\\rtf1 a\\bin3 {}\\b}", u"ab"_s},
        {"{\\rtf1 source\r\nbreaks\\\nmark}", u"sourcebreaks\nmark"_s},
        {"{\\rtf1 end}\r\n", u"end"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfText::read(c.rtf), c.text) << c.rtf.constData();
}

TEST(RtfText, SymbolsTablesAndFontCharsetsKeepTheirText) {
    const struct {
        QByteArray rtf;
        QString text;
    } cases[] = {
        // symbol words give their characters; \- still gives none
        {"{\\rtf1 don\\rquote t\\emdash a\\endash b \\lquote c\\rquote  \\ldblquote d\\rdblquote\\bullet e\\-f}",
         u"don\u2019t\u2014a\u2013b \u2018c\u2019 \u201cd\u201d\u2022ef"_s},
        {"{\\rtf1 {\\*\\x \\emdash}{\\info \\bullet}kept}", u"kept"_s},
        // cells apart by a tab, rows, pages and sections by a line break
        {"{\\rtf1 \\trowd\\cellx1000\\cellx2000 \\intbl a\\cell b\\cell\\row \\intbl c\\cell d\\cell\\row\\pard "
         "after\\page next}",
         u"a\tb\nc\td\nafter\nnext"_s},
        {"{\\rtf1 a\\cell b\\cell\\cell\\row}", u"a\tb\t\n"_s},
        {"{\\rtf1 a\\cell b\\cell\\row c\\page d\\sect e}", u"a\tb\nc\nd\ne"_s},
        {"{\\rtf1 a\\row b\\nestcell c\\nestcell\\nestrow}", u"a\nb\tc\n"_s},
        // \'XX through the code page of the font's character set
        {"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fcharset204 Times CYR;}"
         "{\\f2\\fcharset161 Greek;}{\\f3\\fcharset128 MS Mincho;}}"
         "caf\\'e9 {\\f1 \\'cf\\'f0\\'e8} \\f2\\'e1\\f3\\'93\\'fa\\f0\\'e9}",
         u"caf\u00e9 \u041f\u0440\u0438 \u03b1\u65e5\u00e9"_s},
        // the default font's set, a code page given outright, a set without a converter here
        {"{\\rtf1\\ansi\\deff1{\\fonttbl{\\f0 A;}{\\f1\\fcharset238 B;}{\\f2\\cpg1251\\fcharset0 C;}"
         "{\\f3\\fcharset77 Mac;}}\\'b9{\\f2\\'e0}\\f3\\'e9}",
         u"\u0105\u0430\u00e9"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfText::read(c.rtf), c.text) << c.rtf.constData();
}

TEST(RtfText, RefusesMalformedDocuments) {
    const QByteArray deep = QByteArray("{\\rtf1 ") + QByteArray(10000, '{') + QByteArray(10001, '}');
    const QByteArray justDeepEnough =
        QByteArray("{\\rtf1 ") + QByteArray(RtfText::maxDepth - 1, '{') + "x" + QByteArray(RtfText::maxDepth, '}');
    const struct {
        const char *name;
        QByteArray rtf;
    } cases[] = {
        {"no header", "hello"},
        {"header late", " {\\rtf1 x}"},
        {"unclosed", "{\\rtf1 {x}"},
        {"closed twice", "{\\rtf1 x}}"},
        {"text after the end", "{\\rtf1 x}y"},
        {"binary past the end", "{\\rtf1 \\bin999 abc}"},
        {"nested 10,000 deep", deep},
        {"one level too deep",
         QByteArray("{\\rtf1 ") + QByteArray(RtfText::maxDepth, '{') + "x" + QByteArray(RtfText::maxDepth + 1, '}')},
        {"bad hex", "{\\rtf1 \\'zz}"},
        {"short hex", "{\\rtf1 \\'e"},
        {"a 40-letter word", "{\\rtf1 \\" + QByteArray(40, 'a') + " x}"},
        {"an 11-digit parameter", "{\\rtf1 \\fs12345678901 x}"},
        {"half a double-byte character", "{\\rtf1\\ansicpg932 \\'93}"},
        {"a backslash at the end", "{\\rtf1 \\"},
        {"an empty document", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RtfText::read(c.rtf), std::nullopt) << c.name;
    EXPECT_EQ(RtfText::read(justDeepEnough), u"x"_s);
    EXPECT_EQ(RtfText::read("{\\rtf1 \\" + QByteArray(RtfText::maxWordLength, 'a') + "1234567890 x}"), u"x"_s);
}

} // namespace
