#include <QTest>

#include "Tavlo/UI/Pages/Style/StyleView.h"

#include "Tavlo/Decoders/LaunchArgs.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Controls/TextField.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Style/AbbreviationsCard.h"
#include "Tavlo/UI/Pages/Style/tests/StyleFixture.h"
#include "Tavlo/UI/Shell/Popover.h"
#include "Testing/UI/UiFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

class StyleViewTest : public StyleTesting::StylePageTest {
protected:
    // A shown application with a small PNG icon by path.
    void install(const QString &id, const QString &name, QColor colour = Qt::red) {
        const QString folder = home.dataHome() + u"/applications"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString icon = home.path() + u"/"_s + id + u".png"_s;
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(icon));
        QFile f(folder + u"/"_s + id.toLower() + u".desktop"_s);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((u"[Desktop Entry]\nType=Application\nName="_s + name + u"\nStartupWMClass="_s + id + u"\nIcon="_s +
                 icon + u"\n"_s)
                    .toUtf8());
    }
    void installEight() {
        for (const char *id : {"TelegramDesktop", "discord", "Signal", "a1", "a2", "a3", "a4", "a5"})
            install(QString::fromUtf8(id), QString::fromUtf8(id).toUpper());
    }
    void setUserApps(StyleContext context, const QStringList &ids) {
        auto s = store->settings();
        s.styleApps[toString(context)] = ids;
        store->setSettings(s);
    }
    QStringList userApps(StyleContext context) const { return store->settings().styleApps.value(toString(context)); }

    StyleView &open(const LaunchArgs &args = {}) {
        return openPage(args, AppCatalog::scan({home.dataHome()}, u"C"_s), {900, 700});
    }
    QStringList iconTips() const {
        QStringList tips;
        for (auto *b : view->findChild<QWidget *>(u"styleBanner"_s)->findChildren<QAbstractButton *>())
            if (b->isVisible())
                tips << b->accessibleName();
        return tips;
    }

    AbbreviationList *openAbbreviations() {
        LinkButton *link = view->abbreviationsCard()->link();
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        settle();
        Popover *popover = view->abbreviationsCard()->popover();
        return popover ? static_cast<AbbreviationList *>(popover->content()) : nullptr;
    }
};

TEST_F(StyleViewTest, ShowsTheFirstSixInstalledAppsBuiltInsFirst) {
    installEight();
    setUserApps(StyleContext::personal, {u"a1"_s, u"notInstalled"_s, u"a2"_s, u"a3"_s, u"a4"_s});
    auto &v = open();
    EXPECT_EQ(v.shownApps(StyleContext::personal),
              (QStringList{u"TelegramDesktop"_s, u"discord"_s, u"Signal"_s, u"a1"_s, u"a2"_s, u"a3"_s}));
    EXPECT_EQ(iconTips(), (QStringList{u"TELEGRAMDESKTOP"_s, u"DISCORD"_s, u"SIGNAL"_s, u"A1"_s, u"A2"_s, u"A3"_s,
                                       u"Add an app"_s}));
    EXPECT_TRUE(userApps(StyleContext::personal).contains(u"notInstalled"_s)); // skipped, kept
    // Each circle overlaps the one before it.
    const auto *first = v.findChild<QWidget *>(u"TelegramDesktop"_s);
    const auto *second = v.findChild<QWidget *>(u"discord"_s);
    EXPECT_EQ(second->x() - first->x(), 46 - 8);
    EXPECT_TRUE(auditPlainText(v));
}

TEST_F(StyleViewTest, RemoveIsOnlyForTheUsersOwnAppsAndDropsEveryOccurrence) {
    installEight();
    setUserApps(StyleContext::personal, {u"a1"_s, u"Signal"_s, u"a1"_s});
    setUserApps(StyleContext::work, {u"a1"_s});
    auto &v = open();
    EXPECT_FALSE(v.isRemovable(StyleContext::personal, u"discord"_s));
    EXPECT_TRUE(v.isRemovable(StyleContext::personal, u"a1"_s));
    // Built in and listed: shown once, at its built-in place.
    EXPECT_EQ(v.shownApps(StyleContext::personal).count(u"Signal"_s), 1);
    v.removeApp(StyleContext::personal, u"a1"_s);
    v.removeApp(StyleContext::personal, u"Signal"_s);
    EXPECT_EQ(userApps(StyleContext::personal), QStringList{});
    EXPECT_EQ(userApps(StyleContext::work), QStringList{u"a1"_s});
    EXPECT_TRUE(v.shownApps(StyleContext::personal).contains(u"Signal"_s));
    EXPECT_FALSE(v.shownApps(StyleContext::personal).contains(u"a1"_s));
}

TEST_F(StyleViewTest, RemoveFromTheContextMenuRebuildsTheRowSafely) {
    installEight();
    setUserApps(StyleContext::personal, {u"a1"_s, u"a2"_s, u"a1"_s});
    auto &v = open();
    QWidget *icon = v.findChild<QWidget *>(u"a1"_s);
    ASSERT_NE(icon, nullptr);
    // Chosen with the keyboard once the menu is up: the removal runs from inside the circle's menu.
    QTimer::singleShot(0, [] {
        QWidget *menu = QApplication::activePopupWidget();
        ASSERT_NE(qobject_cast<QMenu *>(menu), nullptr);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5), icon->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(icon, &press);
    settle();
    EXPECT_EQ(userApps(StyleContext::personal), QStringList{u"a2"_s});
    EXPECT_FALSE(iconTips().contains(u"A1"_s));
    EXPECT_TRUE(iconTips().contains(u"A2"_s));
}

TEST_F(StyleViewTest, AddingAppendsWhatTheContextsListLacksOneAssignmentEach) {
    installEight();
    setUserApps(StyleContext::work, {u"a2"_s});
    setUserApps(StyleContext::personal, {u"a1"_s});
    auto &v = open();
    QSignalSpy changes(store.get(), &AppStore::settingsChanged);
    v.addApps(StyleContext::work, {u"a1"_s, u"a2"_s, u"a3"_s});
    EXPECT_EQ(userApps(StyleContext::work), (QStringList{u"a2"_s, u"a1"_s, u"a3"_s}));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(userApps(StyleContext::personal), QStringList{u"a1"_s});
    v.addApps(StyleContext::work, {});
    EXPECT_EQ(changes.size(), 2);
}

TEST_F(StyleViewTest, AddAnAppAsksTheChooserAndAddsItsAnswer) {
    installEight();
    setUserApps(StyleContext::work, {u"a2"_s});
    setUserApps(StyleContext::personal, {u"a1"_s});
    auto &v = open();
    clickTab(StyleView::Tab::work);
    QSignalSpy changes(store.get(), &AppStore::settingsChanged);
    dialogs.queueApps({u"a1"_s, u"a2"_s, u"a3"_s});
    v.findChild<QAbstractButton *>(u"addApp"_s)->click();
    settle();
    ASSERT_EQ(dialogs.requests().size(), 1u);
    ASSERT_TRUE(dialogs.requests()[0].apps);
    EXPECT_EQ(dialogs.requests()[0].apps->apps.size(), 8);
    EXPECT_EQ(userApps(StyleContext::work), (QStringList{u"a2"_s, u"a1"_s, u"a3"_s}));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(userApps(StyleContext::personal), QStringList{u"a1"_s});

    // Cancelled: nothing; an answer after the page is gone: nothing either.
    v.findChild<QAbstractButton *>(u"addApp"_s)->click();
    settle();
    EXPECT_EQ(changes.size(), 2);
    dialogs.setHolding(true);
    dialogs.queueApps({u"a4"_s});
    view->findChild<QAbstractButton *>(u"addApp"_s)->click();
    view.reset();
    dialogs.answerNext();
    settle();
    EXPECT_EQ(userApps(StyleContext::work), (QStringList{u"a2"_s, u"a1"_s, u"a3"_s}));
}

TEST_F(StyleViewTest, TabsSwitchTheBannerAndKeepTheViewState) {
    installEight();
    auto &v = open();
    v.setHoveredTone(WritingTone::casual);
    v.draft.newShort = u"brb"_s;
    const struct {
        StyleView::Tab tab;
        const char *title;
        bool icons;
    } cases[] = {
        {StyleView::Tab::personal, "This style applies in personal messengers", true},
        {StyleView::Tab::work, "This style applies in workplace messengers", true},
        {StyleView::Tab::email, "This style applies in all major email apps", true},
        {StyleView::Tab::other, "This style applies in all other apps", false},
        {StyleView::Tab::cleanup, "Applies to every dictation", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        clickTab(c.tab); // through the tab bar, as the user does
        EXPECT_EQ(v.tab(), c.tab);
        QStringList texts;
        for (auto *l : v.findChild<QWidget *>(u"styleBanner"_s)->findChildren<QLabel *>())
            texts << l->text();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(c.title)));
        const QString subtitle = c.tab == StyleView::Tab::cleanup
                                     ? u"Your original words are always kept in History."_s
                                     : u"Style formatting applies in English. More languages coming soon."_s;
        EXPECT_TRUE(texts.contains(subtitle));
        EXPECT_EQ(iconTips().contains(u"Add an app"_s), c.icons);
    }
    EXPECT_EQ(v.hoveredTone(), WritingTone::casual);
    EXPECT_EQ(v.draft.newShort, u"brb"_s);
}

TEST_F(StyleViewTest, EveryContextTabHoldsItsAbbreviationsCard) {
    auto &v = open();
    for (const StyleView::Tab tab : allCases<StyleView::Tab>()) {
        SCOPED_TRACE(toString(tab).toStdString());
        clickTab(tab);
        const auto context = StyleView::context(tab);
        const auto cards = v.contentSlot()->findChildren<AbbreviationsCard *>();
        ASSERT_EQ(cards.size(), context ? 1 : 0);
        if (!context)
            continue;
        EXPECT_EQ(v.abbreviationsCard(), cards.first());
        EXPECT_TRUE(cards.first()->isVisible());
        // Its switch is the tab's own.
        const bool before = store->settings().abbreviates(*context);
        QTest::mouseClick(cards.first()->toggle(), Qt::LeftButton);
        settle();
        EXPECT_EQ(store->settings().abbreviates(*context), !before);
        for (const StyleContext other : allCases<StyleContext>()) {
            if (other != *context) {
                EXPECT_EQ(store->settings().abbreviates(other), other == StyleContext::personal);
            }
        }
        auto s = store->settings();
        s.abbreviations = {{u"personal"_s, true}};
        store->setSettings(s);
    }
}

TEST_F(StyleViewTest, TheAbbreviationDraftLastsAsLongAsThePage) {
    open();
    AbbreviationList *list = openAbbreviations();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(view->showingAbbreviations());
    list->shortField()->setFocus();
    QTest::keyClicks(list->shortField(), u"BRB"_s);
    QTest::keyClick(list->shortField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(view->showingAbbreviations());

    // Another tab's card shares the page's form.
    clickTab(StyleView::Tab::work);
    list = openAbbreviations();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->shortField()->text(), u"BRB"_s);

    // A new page starts empty.
    open();
    list = openAbbreviations();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->shortField()->text().isEmpty());
    EXPECT_TRUE(view->draft.newShort.isEmpty());
}

TEST_F(StyleViewTest, PreviewHoverPresetsTheHoveredToneEachTimeThePageIsShown) {
    const struct {
        const char *value; // null: no argument
        std::optional<WritingTone> expected;
    } cases[] = {
        {"excited", WritingTone::excited},
        {"Excited", std::nullopt},
        {"x", std::nullopt},
        {nullptr, WritingTone::formal},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        QStringList arguments{u"tavlo"_s};
        if (c.value)
            arguments << u"-previewHover"_s << QString::fromUtf8(c.value);
        auto &v = open(LaunchArgs(arguments));
        v.hide();
        v.setHoveredTone(WritingTone::formal);
        v.show();
        settle();
        EXPECT_EQ(v.hoveredTone(), c.expected);
    }
}

TEST_F(StyleViewTest, PersonalBannerWithThreeIconsIsTheSameInBothAppearances) {
    install(u"TelegramDesktop"_s, u"Telegram"_s, QColor(40, 160, 220));
    install(u"discord"_s, u"Discord"_s, QColor(90, 100, 240));
    install(u"Signal"_s, u"Signal"_s, QColor(60, 120, 240));
    auto &v = open();
    QWidget *banner = v.findChild<QWidget *>(u"styleBanner"_s);
    ASSERT_EQ(iconTips().size(), 4);
    // The banner alone, without the page behind its rounded corners.
    const auto alone = [banner] {
        QImage image(banner->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        banner->render(&image, {}, {}, QWidget::DrawChildren);
        return image;
    };
    expectGolden(alone(), u"style-banner-personal"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(alone(), u"style-banner-personal"_s);
}

} // namespace
