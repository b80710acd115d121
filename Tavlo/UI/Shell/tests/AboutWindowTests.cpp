#include "Tavlo/UI/Shell/AboutWindow.h"

#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Shell/WidgetDialogs.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using ThemeTesting::ThemeTest;

namespace {

class AboutWindowTest : public ThemeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AboutWindowTest, ShowsTheNameTheVersionAndTheWebsite) {
    if (GetParam())
        goDark();
    QList<QUrl> opened;
    AboutWindow about(
        u"0.1.0"_s, QUrl(u"https://tavlo.app"_s), [&](const QUrl &url) { opened << url; }, appearance);
    about.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(about.windowTitle(), u"About Tavlo"_s);
    EXPECT_EQ(about.versionText(), u"Version 0.1.0"_s);
    // its texts, and the title the window manager draws, whole
    EXPECT_EQ(about.height(), about.sizeHint().height());
    EXPECT_GE(about.width(), about.sizeHint().width());
    EXPECT_GE(about.width(), WidgetDialogs::widthForTitle(about.windowTitle()));
    EXPECT_TRUE(ImageCompare::matchesGolden(
        ThemeTesting::render(about), TAVLO_GOLDEN("") + (GetParam() ? u"about-dark.png"_s : u"about-light.png"_s),
        {2, 0.002}));

    auto *link = about.findChild<LinkButton *>(u"website"_s);
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://tavlo.app"_s)});
}

INSTANTIATE_TEST_SUITE_P(Appearances, AboutWindowTest, ::testing::Values(false, true),
                         [](const auto &row) { return row.param ? "Dark" : "Light"; });

TEST_F(ThemeTest, AboutWithoutAVersionOrAWebsiteLeavesThemOut) {
    AboutWindow about(QString(), std::nullopt, {}, appearance);
    EXPECT_EQ(about.versionText(), QString());
    EXPECT_EQ(about.findChild<LinkButton *>(), nullptr);
}

} // namespace
