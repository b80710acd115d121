#include "Tavlo/UI/Pages/MainPages.h"
#include "Tavlo/UI/Pages/Transforms/TransformsView.h"
#include "Tavlo/UI/Shell/MainView.h"

#include "Tavlo/UI/Pages/Dictionary/DictionaryView.h"
#include "Tavlo/UI/Pages/Home/HomeView.h"

#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Shell/SidebarItem.h"
#include "Tavlo/UI/Shell/StatusCard.h"
#include "Testing/UI/UiFixture.h"

#include "Tavlo/UI/Controls/tests/ThemeFixture.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontInfo>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace Qt::StringLiterals;
using Section = Navigation::Section;
using ThemeTesting::near;
using ThemeTesting::pixelAt;

namespace {

class MainViewTest : public Testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // "serif" is whatever the machine's fontconfig prefers; the goldens need one face
        QFont::insertSubstitution(u"serif"_s, u"DejaVu Serif"_s);
        ASSERT_EQ(QFontInfo(Theme::serif(22)).family(), u"DejaVu Serif"_s);
    }
    void TearDown() override {
        view.reset();
        QFont::removeSubstitutions(u"serif"_s);
        UiFixture::TearDown();
    }

    // Builds the view, with every factory wrapped so the test knows each page it built.
    MainView &makeView() {
        view = std::make_unique<MainView>(navigation, *settings, ui,
                                          MainPages::factories(navigation, *store, *settings, *transforms, ui));
        for (const Section section : allCases<Section>()) {
            view->setPageFactory(section, [this, section, built = view->pageFactory(section)] {
                QWidget *page = built();
                pages[section].push_back(page);
                return page;
            });
        }
        return *view;
    }

    // Everything the model checks granted and a session stored; or the permissions refused (a
    // session stored before stays, which is not enough).
    void setReady(bool ready) {
        desktop.setMicrophoneAuthorization(ready ? MicrophoneAuthorization::authorized
                                                 : MicrophoneAuthorization::denied);
        desktop.setAccessibilityTrusted(ready);
        desktop.setListenEventAccess(ready);
        if (ready)
            service->signIn();
        settings->refresh();
        settle();
    }

    // The page built last for `section`, if any.
    QWidget *lastPage(Section section) const {
        const auto found = pages.find(section);
        return found == pages.end() || found->second.empty() ? nullptr : found->second.back().data();
    }

    void click(QWidget *widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    static void hover(QWidget *widget) {
        const QPointF inside = QRectF(widget->rect()).center();
        QEnterEvent enter(inside, widget->mapTo(widget->window(), inside), widget->mapToGlobal(inside));
        QApplication::sendEvent(widget, &enter);
    }

    // What one turn of the event loop does to pages that were let go.
    static void oneTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<MainView> view;
    std::map<Section, std::vector<QPointer<QWidget>>> pages;
};

TEST_F(MainViewTest, EachRowShowsItsSectionsPage) {
    MainView &v = makeView();
    show(v, {1080, 720});
    // every row once, from the row beside it, ending where it started
    for (const Section section :
         {Section::dictionary, Section::style, Section::transforms, Section::settings, Section::home}) {
        SCOPED_TRACE(toString(section).toStdString());
        click(v.item(section));
        EXPECT_EQ(navigation.section(), section);
        ASSERT_NE(lastPage(section), nullptr);
        EXPECT_EQ(v.page(), lastPage(section));
        EXPECT_TRUE(v.page()->isVisible());
        if (section == Section::home)
            EXPECT_NE(dynamic_cast<HomeView *>(v.page()), nullptr);
        else if (section == Section::dictionary)
            EXPECT_NE(dynamic_cast<DictionaryView *>(v.page()), nullptr);
        else if (section == Section::transforms)
            EXPECT_NE(dynamic_cast<TransformsView *>(v.page()), nullptr);
        else // a placeholder, titled
            EXPECT_EQ(v.page()->findChild<PlainLabel *>()->fullText(), SidebarItem::title(section));
        for (const Section other : allCases<Section>())
            EXPECT_EQ(v.item(other)->isSelected(), other == section) << toString(other).toStdString();
    }
}

TEST_F(MainViewTest, TheShownRowChangesNothing) {
    MainView &v = makeView();
    show(v, {1080, 720});
    navigation.setSection(Section::style);
    QWidget *page = v.page();
    QSignalSpy sectionChanges(&navigation, &Navigation::sectionChanged);
    click(v.item(Section::style));
    EXPECT_EQ(sectionChanges.count(), 0);
    EXPECT_EQ(v.page(), page);
    EXPECT_EQ(pages[Section::style].size(), 1u);
}

TEST_F(MainViewTest, TheStatusCardOpensSettingsOnlyWhileSetupIsMissing) {
    struct Case {
        const char *name;
        bool ready;
        Section from;
        Section expected;
        int changes;
    };
    const Case cases[] = {
        {"ready", true, Section::home, Section::home, 0},
        {"ready on the Transforms page", true, Section::transforms, Section::transforms, 0},
        {"not ready", false, Section::home, Section::settings, 1},
        {"not ready on the Settings page", false, Section::settings, Section::settings, 0},
    };
    MainView &v = makeView();
    show(v, {1080, 720});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setReady(c.ready);
        navigation.setSection(c.from);
        QWidget *page = v.page();
        QSignalSpy sectionChanges(&navigation, &Navigation::sectionChanged);
        click(v.statusCard());
        EXPECT_EQ(navigation.section(), c.expected);
        EXPECT_EQ(sectionChanges.count(), c.changes);
        if (c.changes == 0) {
            EXPECT_EQ(v.page(), page);
        }
    }
}

TEST_F(MainViewTest, TheStatusCardFollowsReadinessInPlace) {
    MainView &v = makeView();
    show(v, {1080, 720});
    StatusCard *card = v.statusCard();
    PlainLabel *title = card->titleLabel();
    PlainLabel *hint = card->hintLabel();
    const QPoint dot = card->dotRect().center();

    struct Step {
        bool ready;
        QString title;
        QString hint;
        int hueFrom, hueTo; // of the dot's centre, in degrees
    };
    const Step steps[] = {
        {false, u"Needs setup"_s, u"Open Settings"_s, 20, 45}, // orange
        {true, u"Ready"_s, u"Hold fn to dictate"_s, 100, 150}, // green
        {false, u"Needs setup"_s, u"Open Settings"_s, 20, 45},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.title.toStdString());
        setReady(step.ready);
        ASSERT_EQ(v.statusCard(), card);
        ASSERT_EQ(card->titleLabel(), title);
        ASSERT_EQ(card->hintLabel(), hint);
        EXPECT_EQ(title->fullText(), step.title);
        EXPECT_EQ(hint->fullText(), step.hint);
        const QColor centre = pixelAt(render(*card), dot.x(), dot.y());
        EXPECT_GE(centre.hslHue(), step.hueFrom) << centre.name().toStdString();
        EXPECT_LE(centre.hslHue(), step.hueTo) << centre.name().toStdString();
        EXPECT_GT(centre.hslSaturation(), 128) << centre.name().toStdString();
    }
}

TEST_F(MainViewTest, EachVisitBuildsThePageAnew) {
    MainView &v = makeView();
    show(v, {1080, 720});
    click(v.item(Section::dictionary));
    QPointer<QWidget> first = v.page();
    auto *field = first->findChild<TextField *>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, u"half"_s);
    ASSERT_EQ(field->text(), u"half"_s);

    click(v.item(Section::home));
    EXPECT_FALSE(first && first->isVisible()) << "the page left is no longer shown";
    oneTurn();
    EXPECT_TRUE(first.isNull()) << "the page left is destroyed";

    click(v.item(Section::dictionary));
    EXPECT_EQ(pages[Section::dictionary].size(), 2u);
    ASSERT_EQ(v.page(), lastPage(Section::dictionary));
    EXPECT_EQ(v.page()->findChild<TextField *>()->text(), QString());
}

TEST_F(MainViewTest, APageMayLeaveForAnotherSectionFromItsOwnButton) {
    MainView &v = makeView();
    // as the Home page's banner opens Settings
    v.setPageFactory(Section::home, [this] {
        auto *page = new QPushButton(u"Open Settings"_s);
        QObject::connect(page, &QPushButton::clicked, &navigation,
                         [this] { navigation.setSection(Section::settings); });
        return page;
    });
    navigation.setSection(Section::dictionary);
    navigation.setSection(Section::home);
    show(v, {1080, 720});
    QPointer<QWidget> homePage = v.page();
    ASSERT_NE(qobject_cast<QPushButton *>(homePage.data()), nullptr);
    click(homePage);
    EXPECT_EQ(navigation.section(), Section::settings);
    EXPECT_EQ(v.page(), lastPage(Section::settings));
    oneTurn();
    EXPECT_TRUE(homePage.isNull());
}

TEST_F(MainViewTest, ThePageFollowsNavigationSetFromOutside) {
    MainView &v = makeView();
    show(v, {1080, 720});
    navigation.setSection(Section::style);
    EXPECT_EQ(v.page(), lastPage(Section::style));
    EXPECT_TRUE(v.page()->isVisible());
    EXPECT_TRUE(v.item(Section::style)->isSelected());
    EXPECT_FALSE(v.item(Section::home)->isSelected());
}

TEST_F(MainViewTest, KeepsItsMinimumAndTheSidebarWidth) {
    MainView &v = makeView();
    EXPECT_EQ(v.minimumSize(), QSize(900, 620));
    struct Case {
        QSize asked;
        QSize expected;
    };
    for (const Case &c : {Case{{1400, 800}, {1400, 800}}, Case{{900, 620}, {900, 620}}, Case{{700, 500}, {900, 620}}}) {
        SCOPED_TRACE(testing::PrintToString(c.asked.width()) + "x" + testing::PrintToString(c.asked.height()));
        show(v, c.asked);
        EXPECT_EQ(v.size(), c.expected);
        EXPECT_EQ(v.sidebar()->width(), 210);
        EXPECT_EQ(v.sidebar()->height(), c.expected.height());
        const QRect page(v.page()->mapTo(&v, QPoint(0, 0)), v.page()->size());
        EXPECT_EQ(page.left(), 211) << "one pixel of divider, then the page";
        EXPECT_EQ(page.right(), c.expected.width() - 1);
        EXPECT_EQ(page.height(), c.expected.height());
    }
}

TEST_F(MainViewTest, RowsShowHoverAndSelectionInTheirColours) {
    struct Case {
        const char *name;
        bool dark;
        QColor halfCard; // `card` at 0.5 over `sidebar`
        QColor card;
        QColor border;
        QColor sidebar;
    };
    const Case cases[] = {
        {"light", false, QColor(250, 248, 245), QColor(255, 255, 255), QColor(225, 223, 217), QColor(244, 242, 236)},
        {"dark", true, QColor(38, 37, 35), QColor(42, 41, 38), QColor(65, 63, 60), QColor(35, 34, 32)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.dark)
            QApplication::setPalette(ThemeTesting::darkPalette());
        else
            ASSERT_TRUE(ImageCompare::pinTestFont());
        MainView &v = makeView();
        show(v, {1080, 720});
        SidebarItem *hovered = v.item(Section::dictionary);
        SidebarItem *selected = v.item(Section::home);
        hover(hovered);
        ASSERT_TRUE(hovered->isHovered());
        settle();

        // beyond the title, on the row's middle line; and the middle of its right edge
        const QImage image = render(*v.sidebar());
        auto probe = [&](SidebarItem *row, int fromRight) {
            const QPoint at = row->mapTo(v.sidebar(), QPoint(row->width() - 1 - fromRight, row->height() / 2));
            return pixelAt(image, at.x(), at.y());
        };
        EXPECT_TRUE(near(probe(hovered, 12), c.halfCard)) << "hovered fill";
        EXPECT_TRUE(near(probe(hovered, 0), c.halfCard)) << "no ring on the hovered row";
        EXPECT_TRUE(near(probe(selected, 12), c.card)) << "selected fill";
        EXPECT_TRUE(near(probe(selected, 0), c.border)) << "ring of the selected row";

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(hovered, &leave);
        EXPECT_FALSE(hovered->isHovered());
        const QImage left = render(*v.sidebar());
        const QPoint at = hovered->mapTo(v.sidebar(), QPoint(hovered->width() - 13, hovered->height() / 2));
        EXPECT_TRUE(near(pixelAt(left, at.x(), at.y()), c.sidebar)) << "nothing behind a row left";
        view.reset();
    }
}

TEST_F(MainViewTest, Sidebar) {
    struct Case {
        const char *golden;
        bool ready;
        bool dark;
    };
    const Case cases[] = {
        {"sidebar-ready-light", true, false},
        {"sidebar-setup-light", false, false},
        {"sidebar-ready-dark", true, true},
        {"sidebar-setup-dark", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        if (c.dark)
            QApplication::setPalette(ThemeTesting::darkPalette());
        else
            ASSERT_TRUE(ImageCompare::pinTestFont());
        setReady(c.ready);
        MainView &v = makeView();
        // the sidebar alone, so the pages beside it never change these
        show(v, {1080, 620});
        ASSERT_EQ(v.sidebar()->size(), QSize(210, 620));
        expectGolden(render(*v.sidebar()), QString::fromLatin1(c.golden));
        view.reset();
    }
}

TEST_F(MainViewTest, FollowsTheAppearanceWithoutReopening) {
    setReady(true);
    MainView &v = makeView();
    show(v, {1080, 620});
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(render(*v.sidebar()), u"sidebar-ready-dark"_s);
    const QImage whole = render(v);
    // the page area's background and the divider
    EXPECT_TRUE(near(pixelAt(whole, 600, 610), QColor::fromRgbF(0.11f, 0.106f, 0.098f)));
    EXPECT_TRUE(near(pixelAt(whole, 210, 300), QColor::fromRgbF(0.255f, 0.247f, 0.235f)));
}

// Once the window has been idle a moment, every page not yet seen has been built once, never
// shown and dropped again; a visit afterwards still builds its page afresh.
TEST_F(MainViewTest, WarmsUpEachUnseenPageOnceWhileIdle) {
    MainView &v = makeView();
    show(v, {1080, 720});
    navigation.setSection(Section::style);
    settle();
    const qsizetype widgets = QApplication::allWidgets().size();
    std::map<Section, int> shown;
    for (const Section section : allCases<Section>())
        shown[section] = int(pages[section].size());

    clock.advance(MainView::warmUpDelay + 10 * MainView::warmUpPause);
    settle();
    for (const Section section : allCases<Section>()) {
        SCOPED_TRACE(toString(section).toStdString());
        const bool seen = section == Section::home || section == Section::style;
        EXPECT_EQ(int(pages[section].size()), shown[section] + (seen ? 0 : 1));
        for (const QPointer<QWidget> &page : pages[section]) {
            if (page) {
                EXPECT_EQ(page.data(), v.page());
            }
        }
    }
    EXPECT_EQ(QApplication::allWidgets().size(), widgets);
    EXPECT_EQ(v.page(), lastPage(Section::style));
    EXPECT_TRUE(v.page()->isVisible());

    navigation.setSection(Section::dictionary);
    settle();
    EXPECT_EQ(pages[Section::dictionary].size(), 2u);
    EXPECT_EQ(v.page(), lastPage(Section::dictionary));
    clock.advance(MainView::warmUpDelay + 10 * MainView::warmUpPause);
    settle();
    EXPECT_EQ(pages[Section::dictionary].size(), 2u) << "warmed up once only";
}

TEST_F(MainViewTest, ShowsOnlyPlainTextAndLeaksNoPages) {
    MainView &v = makeView();
    show(v, {1080, 720});
    EXPECT_TRUE(auditPlainText(v));
    oneTurn();
    const qsizetype before = QApplication::allWidgets().size();
    const auto sections = allCases<Section>();
    for (int i = 1; i <= 100; ++i)
        navigation.setSection(sections[std::size_t(i) % sections.size()]);
    navigation.setSection(Section::home);
    settle();
    oneTurn();
    EXPECT_EQ(QApplication::allWidgets().size(), before);
}

} // namespace
