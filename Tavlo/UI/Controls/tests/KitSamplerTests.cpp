#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/PopupPicker.h"
#include "Tavlo/UI/Controls/SegmentedPicker.h"
#include "Tavlo/UI/Controls/Spinner.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include "Testing/ManualClock.h"

#include <QBoxLayout>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <memory>

using namespace Qt::StringLiterals;
using namespace ThemeTesting;

namespace {

class KitTest : public ThemeTest {
protected:
    ManualClock clock;
    FrameTicker ticker{clock};
};

TEST_F(KitTest, TheSpinnerTicksOnlyWhileShown) {
    QWidget host;
    auto *spinner = new Spinner(ticker, &host);
    EXPECT_FALSE(spinner->isTicking());
    host.show();
    EXPECT_TRUE(spinner->isTicking());
    clock.advanceSeconds(0.25);
    EXPECT_NEAR(spinner->phase(), 0.25, 0.02);
    spinner->hide();
    EXPECT_FALSE(spinner->isTicking());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

// The pages' scroll bars: no arrow buttons, and nothing drawn until there is something to scroll.
TEST_F(KitTest, ScrollBarsShowOnlyAHandleAndOnlyWhenThereIsSomethingToScroll) {
    QScrollBar bar(Qt::Vertical);
    ThemeScrollBars::apply(&bar);
    bar.resize(ThemeScrollBars::extent, 200);
    EXPECT_EQ(bar.sizeHint().width(), ThemeScrollBars::extent);
    const auto drawn = [&bar] {
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        bar.render(&image, {}, {}, QWidget::DrawChildren);
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                coloured += qAlpha(image.pixel(x, y)) > 0;
        return coloured;
    };
    bar.setRange(0, 0);
    EXPECT_EQ(drawn(), 0) << "nothing to scroll, nothing shown";
    bar.setRange(0, 600);
    bar.setPageStep(200);
    EXPECT_GT(drawn(), 0);

    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = Qt::Vertical;
    option.minimum = 0;
    option.maximum = 600;
    option.pageStep = 200;
    option.sliderPosition = 600;
    for (const QStyle::SubControl arrow : {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine})
        EXPECT_TRUE(bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, &bar).isEmpty());
    // the handle is a quarter of the length (a page of four) and at the end
    const QRect handle = bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    EXPECT_EQ(handle, QRect(0, 150, ThemeScrollBars::extent, 50));
    EXPECT_EQ(bar.style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, QPoint(5, 10), &bar),
              QStyle::SC_ScrollBarSubPage);
}

// The kit's controls in one picture, for the goldens.
std::unique_ptr<QWidget> sampler(FrameTicker &ticker, Appearance &appearance) {
    auto stage = std::make_unique<QWidget>();
    stage->setAutoFillBackground(true);
    stage->setPalette(Theme::palette(QApplication::palette()));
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
    auto *on = new Switch(ticker, u"On"_s);
    on->setValue(true);
    auto *picker = new SegmentedPicker({{1, u"Casual"_s}, {2, u"Formal"_s}, {3, u"Very casual"_s}});
    picker->setCurrent(2);
    row({on, new Switch(ticker, u"Off"_s), picker, new Spinner(ticker),
         new MenuButton(u"gearshape"_s, 16, Theme::Role::soft)});
    auto *empty = new TextField;
    empty->setPlaceholderText(u"Word or phrase"_s);
    auto *filled = new TextField;
    filled->setText(u"Tavlo"_s);
    for (TextField *field : {empty, filled})
        field->setFixedWidth(180);
    row({empty, filled});
    auto *editor = new PlaceholderTextEdit;
    editor->setPlaceholder(u"Describe how the text should sound"_s);
    editor->setFixedSize(370, 70);
    row({editor});
    auto *chosen = new PopupPicker(appearance);
    chosen->addItems({u"Polish"_s, u"Prompt Engineer"_s});
    chosen->setFixedWidth(170);
    auto *disabled = new PopupPicker(appearance);
    disabled->addItem(u"Polish"_s);
    disabled->setFixedWidth(170);
    disabled->setEnabled(false);
    row({chosen, disabled});
    // long enough to scroll: the handle shows, at the top
    auto *scrolling = new PlaceholderTextEdit;
    scrolling->setPlainText(u"One\nTwo\nThree\nFour\nFive\nSix\nSeven\nEight"_s);
    scrolling->setFixedSize(370, 70);
    row({scrolling});
    stage->setFixedWidth(440);
    stage->resize(440, stage->sizeHint().height());
    return stage;
}

class KitGoldenTest : public KitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitGoldenTest, EveryControlInOneSampler) {
    if (GetParam())
        goDark();
    const auto stage = sampler(ticker, appearance);
    stage->show();
    QCoreApplication::processEvents();
    stage->setFocus(); // no control shows a focus ring in the picture
    const QString name = GetParam() ? u"kit-sampler-dark.png"_s : u"kit-sampler-light.png"_s;
    EXPECT_TRUE(ImageCompare::matchesGolden(render(*stage), TAVLO_GOLDEN("") + name, {2, 0.002}));
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitGoldenTest, ::testing::Values(false, true),
                         [](const auto &row) { return row.param ? "Dark" : "Light"; });

} // namespace
