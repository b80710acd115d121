#include "Tavlo/UI/Pages/Settings/SettingsView.h"

#include "Tavlo/System/Log.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"
#include "Testing/TaskRunner.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <chrono>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

using SettingsViewTest = SettingsTesting::SettingsPageTest;

// Runs the loop until a request the page had started would have reached the local backend,
// even on a busy machine: only after that can a check that none came fail.
void letRequestsArrive() {
    QElapsedTimer elapsed;
    elapsed.start();
    constexpr qint64 arrivalMs = 1000;
    Testing::waitUntil([&] { return elapsed.hasExpired(arrivalMs); }, std::chrono::milliseconds(2 * arrivalMs));
}

TEST_F(SettingsViewTest, InATallWindowNoCardIsTallerThanItsContent) {
    SettingsView &v = open();
    v.resize(760, 2600);
    settle();
    for (CardFrame *slot :
         {v.accountSlot(), v.permissionsSlot(), v.languageSlot(), v.preferencesSlot(), v.shortcutsSlot()}) {
        const int content = slot->hasHeightForWidth() ? slot->heightForWidth(slot->width()) : slot->sizeHint().height();
        EXPECT_EQ(slot->height(), content) << slot->parentWidget()->findChild<QLabel *>()->text().toStdString();
    }
}

// The page reads the desktop when it appears and when the user comes back to its window; a still
// page asks nothing on a timer.
TEST_F(SettingsViewTest, RefreshesOnAppearingAndWhenItsWindowComesBackOnly) {
    onBackend(true);
    open();
    ASSERT_TRUE(Testing::waitUntil([&] { return settings->account().has_value(); }));
    EXPECT_EQ(requestsTo(u"v1/me"_s), 1);
    EXPECT_EQ(settings->account()->name, u"Ada"_s);
    settle();
    const int opened = refreshes; // the showing, the window becoming active, the account's answer
    EXPECT_GE(opened, 2);

    clock.advanceSeconds(60.0);
    settle();
    EXPECT_EQ(refreshes, opened);
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(view.get());
    settle();
    EXPECT_EQ(refreshes, opened + 1);
    letRequestsArrive();
    EXPECT_EQ(backend.requests().size(), 1); // coming back asks nothing of the server

    view->hide(); // as when another section is chosen
    const int before = refreshes;
    clock.advanceSeconds(5.0);
    EXPECT_EQ(refreshes, before);
}

TEST_F(SettingsViewTest, WithoutASessionNothingIsAskedOfTheServer) {
    onBackend(false);
    open();
    const int opened = refreshes;
    clock.advanceSeconds(2.0);
    settle();
    letRequestsArrive();
    EXPECT_EQ(refreshes, opened);
    EXPECT_TRUE(backend.requests().isEmpty());
}

TEST_F(SettingsViewTest, DeleteAllEmptiesTheHistoryAndSavesItCancelKeepsIt) {
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        record({u"one"_s});
        record({u"two"_s});
        const qsizetype kept = store->history().size();
        open();
        dialogs.queueConfirmation(accept);
        view->confirmClearHistory();
        EXPECT_TRUE(view->confirmingClear());
        ASSERT_FALSE(dialogs.confirmations().empty());
        EXPECT_EQ(dialogs.confirmations().back(),
                  (Confirmation{u"Delete all history?"_s, std::nullopt, u"Delete All"_s, true}));
        clock.runDue();
        EXPECT_FALSE(view->confirmingClear());
        if (!accept) {
            EXPECT_EQ(store->history().size(), kept);
            continue;
        }
        EXPECT_TRUE(store->history().isEmpty());
        clock.advanceSeconds(0.4);
        settle();
        QFile file(store->folder() + u"/history.json"_s);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonDocument saved = QJsonDocument::fromJson(file.readAll());
        EXPECT_TRUE(saved.isArray());
        EXPECT_TRUE(saved.array().isEmpty());
    }
}

TEST_F(SettingsViewTest, DeleteAccountAsksFirstAndTheFlagFallsBack) {
    onBackend(true);
    open();
    dialogs.queueConfirmation(false);
    view->confirmDeleteAccount();
    EXPECT_TRUE(view->confirmingDelete());
    ASSERT_FALSE(dialogs.confirmations().empty());
    const Confirmation asked = dialogs.confirmations().back();
    EXPECT_EQ(asked.title, u"Delete your Tavlo account?"_s);
    EXPECT_EQ(asked.message, u"Your account and its usage counts are removed from Tavlo's server. History on this "
                             u"computer stays."_s);
    EXPECT_EQ(asked.action, u"Delete Account"_s);
    EXPECT_TRUE(asked.destructive);
    clock.runDue();
    EXPECT_FALSE(view->confirmingDelete());
    // The page's own look-up reaches the server in its own time; nothing else is sent.
    EXPECT_TRUE(Testing::waitUntil([&] { return requestsTo(u"v1/me"_s) >= 1; }));
    settle();
    EXPECT_EQ(requestsTo(u"v1/me"_s), 1);
    for (const auto &request : backend.requests())
        EXPECT_EQ(request.method, u"GET"_s) << request.path.toStdString();
    EXPECT_TRUE(settings->signedIn());
}

TEST_F(SettingsViewTest, AnAnswerAfterThePageIsGoneChangesNothing) {
    record({u"one"_s});
    open();
    dialogs.queueConfirmation(true);
    view->confirmClearHistory();
    view.reset();
    clock.runDue();
    EXPECT_EQ(store->history().size(), 1);
}

TEST_F(SettingsViewTest, TheFooterShowsTheLinksThatAreConfigured) {
    const QString oldVersion = QCoreApplication::applicationVersion();
    struct Case {
        const char *name;
        std::optional<QUrl> website;
        std::optional<QUrl> support;
        QString version;
        QStringList items;
    };
    const QUrl site(u"https://a.example/"_s);
    const QUrl mail(u"mailto:help@a.example?subject=Tavlo"_s);
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, u"1.2"_s, {u"Tavlo 1.2"_s, QString(), u"Open Log Folder"_s}},
        {"website only",
         site,
         std::nullopt,
         u"1.2"_s,
         {u"Tavlo 1.2"_s, u"Privacy"_s, u"Terms"_s, QString(), u"Open Log Folder"_s}},
        {"support only",
         std::nullopt,
         mail,
         u"1.2"_s,
         {u"Tavlo 1.2"_s, u"Contact Support"_s, QString(), u"Open Log Folder"_s}},
        {"both",
         site,
         mail,
         u"1.2"_s,
         {u"Tavlo 1.2"_s, u"Privacy"_s, u"Terms"_s, u"Contact Support"_s, QString(), u"Open Log Folder"_s}},
        {"no version", std::nullopt, std::nullopt, QString(), {u"Tavlo "_s, QString(), u"Open Log Folder"_s}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::setApplicationVersion(c.version);
        open({c.website, c.support});
        EXPECT_EQ(view->footerItems(), c.items);
    }
    QCoreApplication::setApplicationVersion(oldVersion);
}

TEST_F(SettingsViewTest, FooterLinksOpenTheirAddresses) {
    for (const QString &website : {u"https://a.example/legal/"_s, u"https://a.example/legal"_s}) {
        SCOPED_TRACE(website.toStdString());
        const qsizetype before = desktop.openedURLs().size();
        open({QUrl(website), QUrl(u"mailto:help@a.example?subject=Tavlo"_s)});
        view->footerButton(u"Privacy"_s)->click();
        view->footerButton(u"Terms"_s)->click();
        view->footerButton(u"Contact Support"_s)->click();
        view->footerButton(u"Open Log Folder"_s)->click();
        const QList<QUrl> opened = desktop.openedURLs().mid(before);
        EXPECT_EQ(opened, (QList<QUrl>{
                              QUrl(u"https://a.example/legal/privacy"_s), QUrl(u"https://a.example/legal/terms"_s),
                              QUrl(u"mailto:help@a.example?subject=Tavlo"_s), QUrl::fromLocalFile(Log::folderPath())}));
    }
}

TEST_F(SettingsViewTest, ThePageShowsItsTitleAndCardsInOrder) {
    open();
    EXPECT_TRUE(auditPlainText(*view));
    QStringList titles;
    for (QLabel *label : view->content()->findChildren<QLabel *>())
        if (label->font().pixelSize() >= 20 && !label->text().isEmpty())
            titles.append(label->text());
    EXPECT_EQ(titles, (QStringList{u"Settings"_s, u"Account"_s, u"Permissions"_s, u"Another language"_s,
                                   u"Preferences"_s, u"Shortcuts"_s}));
}

} // namespace
