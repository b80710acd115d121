#include <QTest>

#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Testing/UI/HomeFixture.h"

#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Pages/Home/HintPill.h"
#include "Tavlo/UI/Pages/Home/HistorySection.h"
#include "Tavlo/UI/Pages/Home/HomeView.h"
#include "Tavlo/UI/Pages/Home/StatTile.h"
#include "TransformKit/Transform.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Qt::StringLiterals;

class HomeViewTest : public HomeTesting::HomePageTest {
protected:
    ~HomeViewTest() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    HomeView &open(bool ready = false, const std::optional<QString> &fnKey = std::nullopt) {
        UiContext context = ui;
        if (fnKey)
            context.fnKey = KeyName(*fnKey); // this view's own name, not the fixture's
        view = std::make_unique<HomeView>(
            *store, ready, [this] { ++settingsOpened; }, context);
        show(*view, {760, 720});
        return *view;
    }

    QStringList tileValues() const {
        QStringList out;
        for (const StatTile *tile : view->statTiles())
            out.append(tile->valueText());
        return out;
    }

    static void changePolish(AppStore &store, const std::function<void(Transform &)> &change) {
        std::optional<Transform> polish = store.transform(Transform::polish().id);
        ASSERT_TRUE(polish);
        change(*polish);
        store.update(*polish);
    }

    std::unique_ptr<HomeView> view;
    int settingsOpened = 0;
};

TEST_F(HomeViewTest, TilesShowPlainDigitsWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QStringList words;
    for (int i = 0; i < 12345; ++i)
        words.append(u"w"_s);
    record({words.join(u' ')});
    open();
    EXPECT_EQ(tileValues(), (QStringList{u"12345"_s, u"12345"_s, u"1"_s, u"0"_s}));
}

TEST_F(HomeViewTest, TilesCountTheStoredHistoryInTheirOrder) {
    record({u"a\nb c"_s, 604799});
    record({u"one two"_s, 604800});
    record({u"x y z"_s, 3600, transform, u"a much longer original text"_s});
    open();
    QStringList labels;
    for (const StatTile *tile : view->statTiles())
        labels.append(tile->label());
    EXPECT_EQ(labels, (QStringList{u"words this week"_s, u"words dictated"_s, u"dictations"_s, u"transforms"_s}));
    EXPECT_EQ(tileValues(), (QStringList{u"3"_s, u"5"_s, u"2"_s, u"1"_s}));
}

TEST_F(HomeViewTest, TheTilesShareTheirRowEqually) {
    record({u"a rather long dictation to make one value wider than the others"_s});
    open();
    const QList<StatTile *> &tiles = view->statTiles();
    ASSERT_EQ(tiles.size(), 4);
    for (const StatTile *tile : tiles)
        EXPECT_NEAR(tile->width(), tiles.first()->width(), 1);
    EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 14);
}

TEST_F(HomeViewTest, ANewDictationUpdatesTheTilesInPlace) {
    open();
    const QList<StatTile *> before = view->statTiles();
    ASSERT_EQ(tileValues(), (QStringList{u"0"_s, u"0"_s, u"0"_s, u"0"_s}));
    record({u"hello there world"_s, 10});
    EXPECT_EQ(tileValues(), (QStringList{u"3"_s, u"3"_s, u"1"_s, u"0"_s}));
    EXPECT_EQ(view->statTiles(), before);
    for (StatTile *tile : before)
        EXPECT_EQ(view->findChildren<StatTile *>().count(tile), 1);
}

TEST_F(HomeViewTest, ThePolishPillFollowsTheUsersCopyOfPolish) {
    struct Case {
        const char *what;
        std::function<void(AppStore &)> change;
        QStringList caps;
    };
    const Case cases[] = {
        {"rebound to Alt+5",
         [](AppStore &s) {
             changePolish(s, [](Transform &p) { p.shortcut = Shortcut{23, Shortcut::option, u"5"_s}; });
         },
         {u"Alt"_s, u"5"_s}},
        {"shortcut removed",
         [](AppStore &s) { changePolish(s, [](Transform &p) { p.shortcut.reset(); }); },
         {u"No shortcut"_s}},
        {"deleted", [](AppStore &s) { s.deleteTransform(*s.transform(Transform::polish().id)); }, {u"No shortcut"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        store->resetTransforms();
        open();
        HintPill *pill = view->polishPill();
        KeyCaps *caps = pill->caps();
        ASSERT_EQ(KeyCaps::labels(caps->shortcut()), (QStringList{u"Alt"_s, u"1"_s}));
        c.change(*store);
        EXPECT_EQ(KeyCaps::labels(caps->shortcut()), c.caps);
        EXPECT_EQ(view->polishPill(), pill);
        EXPECT_EQ(pill->caps(), caps);
        EXPECT_EQ(pill->title(), u"Polish"_s);
    }
}

TEST_F(HomeViewTest, ThePolishPillShowsWhileTransformsAreOff) {
    AppStore::Settings stored = store->settings();
    stored.transformsEnabled = false;
    store->setSettings(stored);
    open();
    EXPECT_TRUE(view->polishPill()->isVisibleTo(view.get()));
    EXPECT_EQ(KeyCaps::labels(view->polishPill()->caps()->shortcut()), (QStringList{u"Alt"_s, u"1"_s}));
}

TEST_F(HomeViewTest, TheDictatePillNamesTheKeyThatPlaysFn) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, u"fn"_s}, // the simulated desktop's context
        {u"Right Ctrl"_s, u"Right Ctrl"_s},
    };
    for (const auto &[fnKey, cap] : cases) {
        open(false, fnKey);
        EXPECT_EQ(view->dictatePill()->title(), u"Dictate"_s);
        EXPECT_EQ(KeyCaps::labels(view->dictatePill()->caps()->shortcut()), QStringList{cap});
    }
    open(false);
    ui.fnKey = u"Right Super"_s; // the setting changed while the page is open
    EXPECT_EQ(KeyCaps::labels(view->dictatePill()->caps()->shortcut()), QStringList{u"Right Super"_s});
}

TEST_F(HomeViewTest, TheBannerShowsUntilReadyAndOpensSettings) {
    open(false);
    QWidget *header = view->header();
    QWidget *tiles = view->tiles();
    HistorySection *history = view->history();
    ASSERT_TRUE(view->banner()->isVisibleTo(view.get()));
    const int tilesTop = tiles->y();

    auto *button = view->banner()->findChild<InkButton *>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), u"Open Settings"_s);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(settingsOpened, 1);

    view->setReady(true);
    settle();
    EXPECT_FALSE(view->banner()->isVisibleTo(view.get()));
    EXPECT_EQ(view->header(), header);
    EXPECT_EQ(view->tiles(), tiles);
    EXPECT_EQ(view->history(), history);
    // the banner leaves no gap behind
    EXPECT_EQ(tiles->y() - header->geometry().bottom() - 1, 24);
    EXPECT_LT(tiles->y(), tilesTop);

    view->setReady(false);
    settle();
    EXPECT_TRUE(view->banner()->isVisibleTo(view.get()));
    EXPECT_EQ(tiles->y(), tilesTop);
    EXPECT_EQ(settingsOpened, 1);
}

TEST_F(HomeViewTest, TheGreetingFollowsTheLocalHourAtEachHistoryChange) {
    // The virtual wall clock starts at 12:00 UTC, 13:00 in Berlin.
    open();
    EXPECT_EQ(view->greeting()->fullText(), u"Good afternoon"_s);
    // no timer: the hour only matters at the next change
    clock.advanceSeconds(5 * 3600);
    settle();
    EXPECT_EQ(view->greeting()->fullText(), u"Good afternoon"_s);
    record({u"evening words"_s, 1});
    EXPECT_EQ(view->greeting()->fullText(), u"Good evening"_s);
    EXPECT_TRUE(auditPlainText(*view));
}

TEST_F(HomeViewTest, TheMainViewsFactoryFollowsTheSettingsModel) {
    desktop.setAccessibilityTrusted(true);
    desktop.setListenEventAccess(true);
    settings->refresh();
    ASSERT_FALSE(settings->ready());
    std::unique_ptr<QWidget> page(HomeView::factory(*store, *settings, navigation, ui)());
    auto *homeView = qobject_cast<HomeView *>(page.get());
    ASSERT_NE(homeView, nullptr);
    show(*homeView, {760, 720});
    EXPECT_TRUE(homeView->banner()->isVisibleTo(homeView));

    // signed in on the way: the banner goes without the page being built again
    service->signIn();
    settings->refresh();
    ASSERT_TRUE(settings->ready());
    EXPECT_FALSE(homeView->banner()->isVisibleTo(homeView));
    desktop.setAccessibilityTrusted(false);
    settings->refresh();
    EXPECT_TRUE(homeView->banner()->isVisibleTo(homeView));

    auto *button = homeView->banner()->findChild<InkButton *>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(navigation.section(), Navigation::Section::settings);
}

class HomeViewGoldenTest : public HomeViewTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HomeViewGoldenTest, HeaderBannerAndTiles) {
    // 08:00 UTC, 09:00 in Berlin
    clock.advanceSeconds(20 * 3600);
    record({u"an older dictation from last week with seven words"_s, 9 * 86400});
    record({u"quick note for later"_s, 2 * 86400});
    record({u"Rewritten in a friendlier tone."_s, 7200, transform, u"rewrite this"_s, u"Friendly"_s});
    record({u"Hello team, the build is green again."_s, 600});
    if (GetParam())
        QApplication::setPalette(ThemeTesting::darkPalette());
    open(false);
    const int bottom = view->tiles()->mapTo(view.get(), QPoint(0, view->tiles()->height())).y();
    const QImage top = render(*view).copy(0, 0, view->width(), bottom + 16);
    expectGolden(top, GetParam() ? u"home-header-dark"_s : u"home-header-light"_s);
}

INSTANTIATE_TEST_SUITE_P(Appearances, HomeViewGoldenTest, ::testing::Bool(),
                         [](const auto &row) { return row.param ? "Dark" : "Light"; });

} // namespace
