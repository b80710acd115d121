#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Badge.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PageFrame.h"
#include "Tavlo/UI/Controls/PanelFrame.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <memory>

using namespace Qt::StringLiterals;
using namespace ThemeTesting;
using Role = Theme::Role;

namespace {

// A surface in the page background with the themed palette, as a page gives its blocks.
class Stage : public QWidget {
public:
    Stage() {
        setAutoFillBackground(true);
        setPalette(Theme::palette(QApplication::palette()));
    }
};

// A press and release at `at`, as a mouse click delivers them.
void click(QWidget *widget, QPoint at) {
    const QPointF local(at), global(widget->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &release);
}

// The pixel of `image` where the text colour `text` covers most, searched in `area`.
QPoint strongestTextPixel(const QImage &image, const QRect &area, const QColor &text) {
    QPoint best = area.topLeft();
    int bestDistance = std::numeric_limits<int>::max();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = pixelAt(image, x, y);
            const int d =
                std::abs(c.red() - text.red()) + std::abs(c.green() - text.green()) + std::abs(c.blue() - text.blue());
            if (d < bestDistance) {
                bestDistance = d;
                best = {x, y};
            }
        }
    return best;
}

using AppearanceTest = ThemeTest;

TEST_F(AppearanceTest, AShownCardRepaintsInTheOtherPaletteWithoutBeingRebuilt) {
    Stage stage;
    stage.resize(340, 160);
    auto *card = new CardFrame(&stage);
    card->setGeometry(20, 20, 300, 120);
    stage.show();
    int changes = 0;
    QObject::connect(&appearance, &Appearance::changed, card, [&] { ++changes; });

    const auto sample = [&](bool hovered) {
        card->setHovered(hovered);
        const QImage image = render(stage);
        return std::pair{pixelAt(image, 20 + 150, 20 + 60), pixelAt(image, 20, 20 + 60)};
    };

    goDark();
    EXPECT_EQ(changes, 1);
    const auto [darkFill, darkHovered] = sample(true);
    EXPECT_TRUE(near(darkFill, QColor(42, 41, 38)));
    EXPECT_TRUE(near(darkHovered, QColor(113, 112, 108)));

    goLight();
    EXPECT_EQ(changes, 2);
    const auto [lightFill, lightHovered] = sample(true);
    EXPECT_TRUE(near(lightFill, QColor(255, 255, 255)));
    EXPECT_TRUE(near(lightHovered, QColor(174, 174, 173)));
    const auto [unhoveredFill, lightBorder] = sample(false);
    EXPECT_TRUE(near(lightBorder, QColor::fromRgbF(0.882f, 0.875f, 0.851f), 1));
}

TEST_F(AppearanceTest, TheCardsOutlineIsDrawnOverContentThatReachesItsEdge) {
    Stage stage;
    stage.resize(200, 100);
    auto *card = new CardFrame(&stage);
    card->setGeometry(0, 0, 200, 100);
    card->setHovered(true);
    // a divider across the card's whole width, added after the card was made
    auto *divider = new QWidget(card);
    divider->setAutoFillBackground(true);
    QPalette red = divider->palette();
    red.setColor(QPalette::Window, Qt::red);
    divider->setPalette(red);
    divider->setGeometry(0, 40, 200, 20);
    stage.show();
    const QImage image = render(stage);
    const QColor outline = over(Theme::color(Role::ink), 0.35, Theme::color(Role::card));
    EXPECT_TRUE(near(pixelAt(image, 0, 50), outline));
    EXPECT_TRUE(near(pixelAt(image, 199, 50), outline));
    EXPECT_TRUE(near(pixelAt(image, 100, 50), Qt::red));
}

TEST_F(AppearanceTest, APageGivesItsWidgetsTheThemedTextColoursAgainOnEveryChange) {
    PageFrame page(appearance);
    auto *label = new QLabel(u"Words"_s);
    page.addWidget(label);
    page.resize(600, 400);
    page.show();
    const auto textOf = [&] { return label->palette().color(QPalette::WindowText); };
    EXPECT_TRUE(near(textOf(), QColor::fromRgbF(0.086f, 0.086f, 0.082f), 1));
    goDark();
    EXPECT_TRUE(near(textOf(), QColor::fromRgbF(0.961f, 0.957f, 0.941f), 1));
    EXPECT_TRUE(near(render(page).pixelColor(300, 5), QColor::fromRgbF(0.11f, 0.106f, 0.098f), 1));
    goLight();
    EXPECT_TRUE(near(textOf(), QColor::fromRgbF(0.086f, 0.086f, 0.082f), 1));
}

struct Surface {
    const char *name;
    QRect rect;
    qreal radius;
    bool hovered;
};
void PrintTo(const Surface &c, std::ostream *os) { *os << c.name; }

class ThemeSurfaceTest : public ThemeTest, public ::testing::WithParamInterface<Surface> {};

// Cards are drawn from cached corners and whole-pixel rectangles; the shape must be the plain
// rounded rectangle with a 1-pixel ring just inside its edge, as paths draw it.
TEST_P(ThemeSurfaceTest, CardsMatchTheRoundedRectangleDrawnAsPaths) {
    const Surface &surface = GetParam();
    const QSize size(surface.rect.right() + 4, surface.rect.bottom() + 4);
    const QColor page = Theme::color(Role::background);
    QImage quick(size, QImage::Format_ARGB32_Premultiplied), paths(size, QImage::Format_ARGB32_Premultiplied);
    quick.fill(page);
    paths.fill(page);
    {
        QPainter painter(&quick);
        Theme::paintCard(painter, surface.rect, surface.hovered);
    }
    {
        QPainter painter(&paths);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF outer(surface.rect);
        QPainterPath shape;
        shape.addRoundedRect(outer, surface.radius, surface.radius);
        painter.fillPath(shape, Theme::color(Role::card));
        QPainterPath ring = shape;
        ring.addRoundedRect(outer.adjusted(1, 1, -1, -1), surface.radius - 1, surface.radius - 1);
        ring.setFillRule(Qt::OddEvenFill);
        const QColor outline = surface.hovered ? over(Theme::color(Role::ink), 0.35, Theme::color(Role::card))
                                               : Theme::color(Role::border);
        painter.fillPath(ring, outline);
    }
    int worst = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = quick.pixel(x, y), b = paths.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThemeSurfaceTest,
                         ::testing::Values(Surface{"Card", QRect(2, 3, 300, 120), 14, false},
                                           Surface{"HoveredCard", QRect(0, 0, 300, 120), 14, true},
                                           // just room for the corners: no straight edge between them
                                           Surface{"TwoCornersHigh", QRect(1, 1, 40, 28), 14, true}),
                         [](const auto &row) { return std::string(row.param.name); });

using PageFrameTest = ThemeTest;

TEST_F(PageFrameTest, OneColumnInsetOnEverySideAtMost900WideAndCentred) {
    PageFrame page(appearance);
    auto *wide = new QLabel(u"A title that takes the column"_s);
    auto *fixed = new InkButton(u"Save"_s);
    page.addWidget(wide);
    page.addWidget(fixed);
    EXPECT_EQ(page.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(page.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    struct Width {
        int window;
    };
    for (const Width w : {Width{600}, Width{1400}}) {
        SCOPED_TRACE(w.window);
        page.resize(w.window, 500);
        page.show();
        QCoreApplication::processEvents();
        const int viewport = page.viewport()->width();
        const int column = std::min(viewport, Theme::Metric::pageMaxWidth);
        const QRect content = page.content()->geometry();
        EXPECT_EQ(content.width(), column);
        EXPECT_NEAR(content.center().x(), viewport / 2, 1);
        const QPoint wideAt = wide->mapTo(page.viewport(), QPoint(0, 0));
        EXPECT_EQ(wideAt, QPoint(content.left() + 32, 32));
        EXPECT_EQ(wide->width(), column - 64);
        // a widget that can't grow keeps its width at the leading edge
        EXPECT_EQ(fixed->mapTo(page.viewport(), QPoint(0, 0)).x(), content.left() + 32);
        EXPECT_EQ(fixed->size(), fixed->sizeHint());
    }
}

using SettingRowTest = ThemeTest;

TEST_F(SettingRowTest, ALongDetailWrapsAndMakesTheRowTaller) {
    const QString detail = QString(u"wrapped words "_s).repeated(22).left(300);
    SettingRow plain(u"Sounds"_s, std::nullopt, new InkButton(u"On"_s), appearance);
    SettingRow detailed(u"Sounds"_s, detail, new InkButton(u"On"_s), appearance);
    ASSERT_TRUE(detailed.hasHeightForWidth());
    EXPECT_GT(detailed.heightForWidth(400), plain.heightForWidth(400) + 3 * QFontMetrics(Theme::font(12)).height());

    // laid out at that width, the detail gets every line it needs
    detailed.resize(400, detailed.heightForWidth(400));
    detailed.show();
    QCoreApplication::processEvents();
    auto *detailLabel = detailed.findChildren<QLabel *>().at(1);
    EXPECT_EQ(detailLabel->text(), detail);
    EXPECT_GE(detailLabel->height(), detailLabel->heightForWidth(detailLabel->width()));
    EXPECT_LE(detailLabel->geometry().right(), 400 - 14 - 12 - 12 - 12 - detailed.control()->width());
}

TEST_F(SettingRowTest, WithoutDetailTheTitleIsCentredOnTheControl) {
    auto *control = new PanelFrame;
    control->setFixedSize(60, 44);
    SettingRow row(u"Launch at login"_s, std::nullopt, control, appearance);
    row.resize(400, row.heightForWidth(400));
    row.show();
    QCoreApplication::processEvents();
    const QLabel *title = row.findChildren<QLabel *>().at(0);
    EXPECT_EQ(row.height(), 44 + 2 * 11);
    EXPECT_NEAR(title->geometry().center().y(), control->geometry().center().y(), 1);
    EXPECT_EQ(title->geometry().left(), 14);
    EXPECT_EQ(control->geometry().right(), 400 - 14 - 1);
}

TEST_F(SettingRowTest, ShowsItsTitleAsPlainText) {
    SettingRow markup(u"<b>x</b>"_s, std::nullopt, nullptr, appearance);
    const QLabel *title = markup.findChildren<QLabel *>().at(0);
    // eight characters set as they are, not one bold x
    const QFontMetrics metrics(title->font());
    EXPECT_NEAR(title->sizeHint().width(), metrics.horizontalAdvance(u"<b>x</b>"_s), 1);
    EXPECT_GT(title->sizeHint().width(), 4 * metrics.horizontalAdvance(u"x"_s));
}

using ButtonTest = ThemeTest;

TEST_F(ButtonTest, APressedInkButtonFadesOnlyItsCapsule) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        if (dark)
            goDark();
        Stage stage;
        auto *button = new InkButton(u"Continue"_s, &stage);
        button->move(10, 10);
        button->resize(button->sizeHint());
        stage.resize(button->width() + 20, button->height() + 20);
        const QImage up = render(stage);
        button->setDown(true);
        const QImage down = render(stage);

        const QColor ink = Theme::color(Role::ink, dark), background = Theme::color(Role::background, dark);
        const QPoint capsule(10 + 6, 10 + button->height() / 2);
        EXPECT_TRUE(near(pixelAt(up, capsule.x(), capsule.y()), over(ink, 1.0, background)));
        EXPECT_TRUE(near(pixelAt(down, capsule.x(), capsule.y()), over(ink, 0.75, background)));
        const QPoint label = strongestTextPixel(up, button->geometry(), Theme::color(Role::inkText, dark));
        EXPECT_TRUE(near(pixelAt(down, label.x(), label.y()), pixelAt(up, label.x(), label.y()), 3));
    }
}

TEST_F(ButtonTest, APressedQuietButtonDimsItsLabel) {
    Stage stage;
    auto *button = new QuietButton(u"Back"_s, &stage);
    button->resize(button->sizeHint());
    stage.resize(button->size());
    const QImage up = render(stage);
    button->setDown(true);
    const QImage down = render(stage);

    const QColor ink = Theme::color(Role::ink), background = Theme::color(Role::background);
    const QPoint label = strongestTextPixel(up, button->rect(), ink);
    // the label's strongest pixel moves from 0.85 of the way to ink to 0.5 of it
    const auto share = [&](const QImage &image) {
        return (background.redF() - pixelAt(image, label.x(), label.y()).redF()) / (background.redF() - ink.redF());
    };
    const double coverage = share(up) / 0.85;
    EXPECT_GT(coverage, 0.8);
    EXPECT_NEAR(share(down), 0.5 * coverage, 0.02);
}

TEST_F(ButtonTest, OnlyTheCapsuleOfAnInkButtonTakesClicks) {
    Stage stage;
    auto *button = new InkButton(u"Continue"_s, &stage);
    button->resize(button->sizeHint());
    stage.resize(button->size());
    stage.show();
    int clicks = 0;
    QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    click(button, QPoint(0, 0));
    EXPECT_EQ(clicks, 0);
    click(button, QPoint(button->width() / 2, button->height() / 2));
    EXPECT_EQ(clicks, 1);

    auto *quiet = new QuietButton(u"Back"_s, &stage);
    quiet->resize(quiet->sizeHint());
    int quietClicks = 0;
    QObject::connect(quiet, &QAbstractButton::clicked, [&] { ++quietClicks; });
    click(quiet, QPoint(0, 0));
    EXPECT_EQ(quietClicks, 1);
}

TEST_F(ButtonTest, ADisabledButtonIsDrawnWholeAtFortyPercent) {
    Stage stage;
    auto *button = new InkButton(u"Continue"_s, &stage);
    button->resize(button->sizeHint());
    stage.resize(button->size());
    button->setEnabled(false);
    const QImage image = render(stage);
    const QColor background = Theme::color(Role::background);
    const QPoint capsule(6, button->height() / 2);
    EXPECT_TRUE(near(pixelAt(image, capsule.x(), capsule.y()), over(Theme::color(Role::ink), 0.4, background)));
    // the label shows the page through it, not the capsule
    const QPoint label = strongestTextPixel(image, button->rect(), over(Theme::color(Role::inkText), 0.4, background));
    EXPECT_TRUE(near(pixelAt(image, label.x(), label.y()), over(Theme::color(Role::inkText), 0.4, background), 3));
}

using KeyCapsViewTest = ThemeTest;

TEST_F(KeyCapsViewTest, CapsAreSizedByTheirTextAndShrinkWhenSmall) {
    const Shortcut shortcut{122, Shortcut::control | Shortcut::shift, u"F1"_s};
    KeyCaps caps(shortcut);
    KeyCaps small(shortcut, true);
    const QFontMetricsF metrics(Theme::font(11, QFont::Medium));
    const int expected = int(std::ceil(metrics.horizontalAdvance(u"Ctrl"_s))) +
                         int(std::ceil(metrics.horizontalAdvance(u"Shift"_s))) +
                         int(std::ceil(metrics.horizontalAdvance(u"F1"_s))) + 3 * 12 + 2 * 3;
    EXPECT_EQ(caps.sizeHint().width(), expected);
    EXPECT_EQ(caps.sizeHint().height(), int(std::ceil(metrics.height())) + 6);
    EXPECT_LT(small.sizeHint().width(), caps.sizeHint().width());
    EXPECT_LT(small.sizeHint().height(), caps.sizeHint().height());

    const QSize before = caps.sizeHint();
    caps.setShortcut(std::nullopt);
    EXPECT_NE(caps.sizeHint(), before);
    EXPECT_EQ(caps.accessibleName(), u"No shortcut"_s);
}

// Every block in one picture, for the goldens.
std::unique_ptr<QWidget> sampler(Appearance &appearance) {
    auto stage = std::make_unique<Stage>();
    auto *column = new QVBoxLayout(stage.get());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    const auto row = [&](std::initializer_list<QWidget *> widgets) {
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        for (QWidget *widget : widgets)
            line->addWidget(widget);
        line->addStretch();
        column->addLayout(line);
    };
    row({new KeyCaps(std::nullopt), new KeyCaps(Shortcut{18, Shortcut::option, u"1"_s}),
         new KeyCaps(Shortcut{122, 0x1200, u"F1"_s}, true)});
    row({new KeyCaps(Shortcut{31, 0x1B00, u"O"_s})});

    auto *card = new CardFrame, *hovered = new CardFrame;
    auto *panel = new PanelFrame;
    hovered->setHovered(true);
    for (QWidget *surface : std::initializer_list<QWidget *>{card, hovered, panel})
        surface->setFixedSize(110, 60);
    row({card, hovered, panel});

    auto *pressedInk = new InkButton(u"Continue"_s), *disabledInk = new InkButton(u"Continue"_s);
    pressedInk->setDown(true);
    disabledInk->setEnabled(false);
    auto *pressedQuiet = new QuietButton(u"Back"_s);
    pressedQuiet->setDown(true);
    row({new InkButton(u"Continue"_s), pressedInk, disabledInk, new QuietButton(u"Back"_s), pressedQuiet,
         new Badge(u"NEW"_s)});

    auto *rows = new CardFrame;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    rowsColumn->addWidget(
        new SettingRow(u"Launch at login"_s, std::nullopt, new KeyCaps(std::nullopt, true), appearance));
    rowsColumn->addWidget(new SettingRow(u"Sounds"_s,
                                         u"Play a short sound when a dictation starts and when it ends, so you "
                                         u"know without looking."_s,
                                         new QuietButton(u"Test"_s), appearance));
    column->addWidget(rows);
    stage->setFixedWidth(440);
    stage->resize(440, stage->heightForWidth(440) > 0 ? stage->heightForWidth(440) : stage->sizeHint().height());
    return stage;
}

class ThemeGoldenTest : public ThemeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ThemeGoldenTest, EveryBlockInOneSampler) {
    if (GetParam())
        goDark();
    const auto stage = sampler(appearance);
    stage->show();
    QCoreApplication::processEvents();
    const QString name = GetParam() ? u"theme-sampler-dark.png"_s : u"theme-sampler-light.png"_s;
    EXPECT_TRUE(ImageCompare::matchesGolden(render(*stage), TAVLO_GOLDEN("") + name, {2, 0.002}));
}

INSTANTIATE_TEST_SUITE_P(Appearances, ThemeGoldenTest, ::testing::Values(false, true),
                         [](const auto &row) { return row.param ? "Dark" : "Light"; });

} // namespace
