#include "Fonts/SymbolIcon.h"

#include "Base/Diagnostics.h"
#include "Testing/Images/ImageCompare.h"

#include <QPainter>
#include <QRawFont>

#include <gtest/gtest.h>

namespace {

// Captures diagnostics lines and resets the registry, before and after, to the real font.
class SymbolIconTest : public ::testing::Test {
protected:
    void SetUp() override {
        SymbolIcon::setFontPath(SymbolIcon::defaultFontPath());
        Diagnostics::setSink([this](const QString &line) { lines.push_back(line); });
    }
    void TearDown() override {
        Diagnostics::setSink({});
        SymbolIcon::setFontPath(SymbolIcon::defaultFontPath());
    }

    static QImage render(const QString &name, int size = 32, qreal ratio = 1) {
        QImage image(QSize(size, size) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        SymbolIcon::paint(painter, name, QRectF(0, 0, size, size), Qt::white);
        return image;
    }

    // Inked pixels and their bounding box.
    struct Ink {
        int pixels = 0;
        QRect box;
    };
    static Ink ink(const QImage &image) {
        Ink result;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qAlpha(image.pixel(x, y)) > 64) {
                    ++result.pixels;
                    result.box |= QRect(x, y, 1, 1);
                }
            }
        }
        return result;
    }

    std::vector<QString> lines;
};

TEST_F(SymbolIconTest, EveryNameHasItsGlyphInTheIconFont) {
    const QRawFont font(SymbolIcon::defaultFontPath(), 24);
    ASSERT_TRUE(font.isValid()) << "fonts-material-design-icons-iconfont is not installed";
    ASSERT_TRUE(SymbolIcon::fontLoaded());
    for (const auto &glyph : SymbolIcon::table()) {
        SCOPED_TRACE(glyph.name);
        EXPECT_TRUE(font.supportsCharacter(uint(glyph.codepoint)));
        EXPECT_EQ(SymbolIcon::codepoint(QString::fromLatin1(glyph.name)), glyph.codepoint);
        // drawn as a glyph, not the dot (8 px across at this size): more ink, reaching far further
        const Ink drawn = ink(render(QString::fromLatin1(glyph.name)));
        EXPECT_GT(drawn.pixels, 40);
        EXPECT_GT(std::max(drawn.box.width(), drawn.box.height()), 14);
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(SymbolIconTest, SymbolsAreCentredInTheirSlot) {
    // the close cross is symmetric in its em box
    const Ink drawn = ink(render(QStringLiteral("xmark"), 48));
    EXPECT_NEAR(drawn.box.center().x(), 23.5, 1.0);
    EXPECT_NEAR(drawn.box.center().y(), 23.5, 1.0);
}

TEST_F(SymbolIconTest, UnknownNameDrawsADotAndLogsOnce) {
    const QImage first = render(QStringLiteral("sparkles.rectangle"));
    const QImage second = render(QStringLiteral("sparkles.rectangle"));
    EXPECT_EQ(first, second);
    const Ink dot = ink(first);
    EXPECT_GT(dot.pixels, 0);
    EXPECT_LE(dot.box.width(), 10);
    EXPECT_TRUE(dot.box.contains(16, 16));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("\"sparkles.rectangle\""))) << lines[0].toStdString();

    render(QStringLiteral("other.unknown")); // each name is reported once
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(SymbolIconTest, MissingFontDrawsDotsAndLogsOnce) {
    SymbolIcon::setFontPath(QStringLiteral("/nonexistent/Icons.ttf"));
    EXPECT_FALSE(SymbolIcon::fontLoaded());
    const QImage dotImage = render(QStringLiteral("xmark"));
    EXPECT_LE(ink(dotImage).box.width(), 10);
    EXPECT_LE(ink(render(QStringLiteral("gearshape"))).box.width(), 10);
    EXPECT_FALSE(SymbolIcon::pixmap(QStringLiteral("checkmark"), 16, Qt::white, 2).isNull());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/nonexistent/Icons.ttf"))) << lines[0].toStdString();
}

TEST_F(SymbolIconTest, PixmapHasTheRequestedSizeAndRatio) {
    const QPixmap image = SymbolIcon::pixmap(QStringLiteral("gearshape"), 16, Qt::white, 2);
    EXPECT_EQ(image.size(), QSize(32, 32));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    // a different colour is a different image, not the cached one
    const QImage red = SymbolIcon::pixmap(QStringLiteral("gearshape"), 16, Qt::red, 2).toImage();
    const QImage white = image.toImage();
    EXPECT_NE(red, white);
}

TEST_F(SymbolIconTest, ScaledPainterDrawsTheSameSymbolSharply) {
    // drawn at 16 under a 2× scale it covers what a 32 px slot covers
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.scale(2, 2);
        SymbolIcon::paint(painter, QStringLiteral("xmark"), QRectF(0, 0, 16, 16), Qt::white);
    }
    const Ink scaled = ink(image), direct = ink(render(QStringLiteral("xmark"), 32));
    EXPECT_NEAR(scaled.box.width(), direct.box.width(), 2);
    EXPECT_NEAR(scaled.box.center().x(), direct.box.center().x(), 1);
}

TEST_F(SymbolIconTest, SymbolSheetMatchesGolden) {
    const int cell = 28;
    const auto table = SymbolIcon::table();
    QImage sheet(cell * int(table.size()), cell * 2, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(40, 40, 48));
    QPainter painter(&sheet);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const QString name = QString::fromLatin1(table[i].name);
        SymbolIcon::paint(painter, name, QRectF(int(i) * cell, 0, cell, cell), Qt::white, 16);
        SymbolIcon::paint(painter, name, QRectF(int(i) * cell, cell, cell, cell), QColor(115, 217, 153), 24);
    }
    painter.end();
    EXPECT_TRUE(ImageCompare::matchesGolden(sheet, TAVLO_GOLDEN("symbols.png"), {.perChannel = 8, .fraction = 0.01}));
}

// Every symbol the pages name, as the design writes them.
const char *const pageSymbols[] = {
    "house",
    "book.closed",
    "textformat",
    "mic",
    "exclamationmark.triangle.fill",
    "exclamationmark.triangle",
    "calendar",
    "text.word.spacing",
    "person.crop.circle",
    "lock.shield",
    "globe",
    "keyboard",
    "hammer",
    "ellipsis",
    "exclamationmark.circle.fill",
    "chevron.down",
    "arrow.counterclockwise",
    "waveform",
    "text.cursor",
    "plus",
    "pencil",
    "arrow.right",
    "xmark.circle.fill",
    "envelope.fill",
    "message.fill",
    "doc.text.fill",
    "note.text",
    "bubble.left.and.bubble.right.fill",
    "chevron.left.forwardslash.chevron.right",
    "play.fill",
    "questionmark.circle",
    "info.circle",
    "sparkles",
    "checkmark.circle",
    "text.alignleft",
    "trash",
    "character.cursor.ibeam",
    "checklist",
    "text.bubble",
    "quote.opening",
    "doc.text",
    "square.and.arrow.up",
    "scissors",
    "eye",
    "arrow.up.arrow.down",
    "list.bullet",
    "person.wave.2",
    "target",
    "bolt",
    "record.circle",
    "brain",
    "circle",
    "circle.dashed",
    "app",
    "mic.badge.plus",
    "pencil.circle.fill",
    "apple.logo",
    "g.circle.fill",
    "gearshape",
    "xmark",
    "checkmark.circle.fill",
    "slider.horizontal.3",
    "wand.and.stars",
    "arrow.uturn.backward",
    "doc.on.doc",
};

TEST_F(SymbolIconTest, EveryPageSymbolIsDrawnWithoutADot) {
    ASSERT_TRUE(SymbolIcon::fontLoaded());
    for (const char *name : pageSymbols) {
        SCOPED_TRACE(name);
        const QString symbol = QString::fromLatin1(name);
        EXPECT_TRUE(SymbolIcon::contains(symbol));
        const Ink drawn = ink(render(symbol));
        EXPECT_GT(drawn.pixels, 40) << "a dot, or nearly nothing";
        EXPECT_GT(std::max(drawn.box.width(), drawn.box.height()), 14) << "a dot, or nearly nothing";
    }
    EXPECT_TRUE(lines.empty()) << lines.front().toStdString();
    EXPECT_FALSE(SymbolIcon::contains(QStringLiteral("sparkles.rectangle")));
}

TEST_F(SymbolIconTest, DrawnSymbolsAreTheShapesTheyName) {
    const auto pixels = [](const char *name) { return ink(render(QString::fromLatin1(name), 48)).pixels; };
    const auto at = [](const char *name, int x, int y) {
        return qAlpha(render(QString::fromLatin1(name), 48).pixel(x, y));
    };
    for (const char *name : SymbolIcon::drawn()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(SymbolIcon::codepoint(QString::fromLatin1(name)), 0u);
        EXPECT_GT(pixels(name), 100);
    }
    // rings are hollow, the dashed one has gaps, the square reaches its corners further out
    EXPECT_EQ(at("circle", 24, 24), 0);
    EXPECT_LT(pixels("circle.dashed"), pixels("circle") * 0.8);
    EXPECT_GT(at("app", 8, 8), 0);
    EXPECT_EQ(at("circle", 8, 8), 0);
    // filled circles with something knocked out: solid near the rim, clear pixels inside
    for (const char *name : {"pencil.circle.fill", "apple.logo", "g.circle.fill"}) {
        SCOPED_TRACE(name);
        const QImage image = render(QString::fromLatin1(name), 48);
        EXPECT_GT(qAlpha(image.pixel(24, 6)), 200);
        int clear = 0;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x)
                clear += (x - 24) * (x - 24) + (y - 24) * (y - 24) < 15 * 15 && qAlpha(image.pixel(x, y)) < 64;
        }
        EXPECT_GT(clear, 40);
    }
    EXPECT_NE(render(QStringLiteral("apple.logo")), render(QStringLiteral("g.circle.fill")));
    // the badge: the microphone's corner gives way to a "+"
    EXPECT_NE(render(QStringLiteral("mic.badge.plus"), 48), render(QStringLiteral("mic"), 48));
    EXPECT_GT(at("mic.badge.plus", 37, 37), 200);
    EXPECT_TRUE(lines.empty());
}

TEST_F(SymbolIconTest, DrawnSymbolsThatNeedTheFontDrawADotWithoutIt) {
    SymbolIcon::setFontPath(QStringLiteral("/nonexistent/Icons.ttf"));
    EXPECT_LE(ink(render(QStringLiteral("mic.badge.plus"))).box.width(), 10);
    EXPECT_LE(ink(render(QStringLiteral("pencil.circle.fill"))).box.width(), 10);
    // shapes alone need no font
    EXPECT_GT(ink(render(QStringLiteral("circle"))).box.width(), 14);
    EXPECT_GT(ink(render(QStringLiteral("g.circle.fill"))).box.width(), 14);
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(SymbolIconTest, PageSymbolSheetMatchesGolden) {
    const int cell = 24;
    const int columns = 11;
    const int count = int(std::size(pageSymbols));
    QImage sheet(cell * columns, cell * ((count + columns - 1) / columns), QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(250, 249, 246));
    QPainter painter(&sheet);
    for (int i = 0; i < count; ++i) {
        const QRectF slot((i % columns) * cell, (i / columns) * cell, cell, cell);
        SymbolIcon::paint(painter, QString::fromLatin1(pageSymbols[i]), slot, QColor(28, 27, 25), 16);
    }
    painter.end();
    EXPECT_TRUE(
        ImageCompare::matchesGolden(sheet, TAVLO_GOLDEN("page-symbols.png"), {.perChannel = 8, .fraction = 0.01}));
}

} // namespace
