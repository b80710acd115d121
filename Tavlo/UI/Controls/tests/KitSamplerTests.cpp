#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"
#include "Tavlo/UI/Controls/SegmentedPicker.h"
#include "Tavlo/UI/Controls/Spinner.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include "Testing/ManualClock.h"

#include <QBoxLayout>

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

// The kit's controls in one picture, for the goldens.
std::unique_ptr<QWidget> sampler(FrameTicker &ticker) {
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
    stage->setFixedWidth(440);
    stage->resize(440, stage->sizeHint().height());
    return stage;
}

class KitGoldenTest : public KitTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KitGoldenTest, EveryControlInOneSampler) {
    if (GetParam())
        goDark();
    const auto stage = sampler(ticker);
    stage->show();
    QCoreApplication::processEvents();
    stage->setFocus(); // no control shows a focus ring in the picture
    const QString name = GetParam() ? u"kit-sampler-dark.png"_s : u"kit-sampler-light.png"_s;
    EXPECT_TRUE(ImageCompare::matchesGolden(render(*stage), TAVLO_GOLDEN("") + name, {2, 0.002}));
}

INSTANTIATE_TEST_SUITE_P(Appearances, KitGoldenTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Dark" : "Light"; });

} // namespace
