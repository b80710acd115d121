#include "Tavlo/Controllers/TrayMenu.h"

#include "Tavlo/Controllers/DictationController.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/tests/RecordingSignInPresenter.h"
#include "Testing/App/ControllerFixture.h"
#include "Testing/App/RecordingStatusItem.h"
#include "Testing/App/ScriptedAlerts.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>

using namespace Qt::StringLiterals;
using StatusMenu::TrayIcon;

namespace {

AppStore::HistoryItem dictated(const QString &text, const QDateTime &date) {
    AppStore::HistoryItem item;
    item.id = QUuid::createUuid();
    item.date = date;
    item.text = text;
    return item;
}

class TrayMenuTest : public Testing::ControllerFixture {
protected:
    TrayMenuTest() {
        service->signIn();
        settings = std::make_unique<SettingsModel>(service->client(), desktop, presenter, clock);
        dictation = std::make_unique<DictationController>(*store, *service, desktop, clock, indicator, audio.factory(),
                                                          sessions.factory(), sounds, notifications);
        transforms =
            std::make_unique<TransformController>(*store, indicator, changes, *service, desktop, clock, notifications);
        tray =
            std::make_unique<TrayMenu>(*store, *settings, *dictation, *transforms, statusItem, alerts, desktop, clock);
        tray->supportEmail = std::nullopt;
        // as the start-up wires it
        store->onSettingsChanged = [this] { tray->syncVisibility(); };
        statusItem.visible = store->settings().showInMenuBar;
        dictation->fn().start();
    }
    ~TrayMenuTest() override {
        tray.reset();
        transforms.reset();
        dictation.reset();
        settings.reset();
    }

    // The menu as it opens now.
    QList<StatusMenu::Item> open() { return statusItem.open(); }
    QString statusLine() { return open().first().title; }
    // Chooses the item titled so in the menu as it opens now; false when it has none.
    bool choose(const QString &title) {
        for (const StatusMenu::Item &item : open()) {
            if (item.title == title && item.enabled && item.action) {
                item.action();
                return true;
            }
        }
        return false;
    }
    bool listed(const QString &title) {
        for (const StatusMenu::Item &item : open())
            if (item.title == title)
                return true;
        return false;
    }
    TrayIcon iconNow() {
        tray->updateIcon();
        return statusItem.icons.last();
    }
    QStringList newLogLines() {
        const QStringList lines = Testing::logLines();
        const QStringList fresh = lines.mid(m_seenLines);
        m_seenLines = int(lines.size());
        return fresh;
    }

    RecordingSignInPresenter presenter;
    Testing::RecordingStatusItem statusItem{&trace};
    Testing::ScriptedAlerts alerts{&trace};
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<DictationController> dictation;
    std::unique_ptr<TransformController> transforms;
    std::unique_ptr<TrayMenu> tray;

private:
    int m_seenLines = 0;
};

TEST_F(TrayMenuTest, TheMenuReadsTheMomentItOpens) {
    EXPECT_EQ(statusLine(), u"Ready: hold fn to dictate"_s);
    EXPECT_EQ(iconNow(), TrayIcon::mark);

    // the icon uses the readiness as last refreshed; opening the menu refreshes it
    desktop.setListenEventAccess(false);
    EXPECT_EQ(iconNow(), TrayIcon::mark);
    EXPECT_EQ(statusLine(), u"Needs setup"_s);
    EXPECT_EQ(iconNow(), TrayIcon::warning);
    desktop.setListenEventAccess(true);
    EXPECT_EQ(statusLine(), u"Ready: hold fn to dictate"_s);
    EXPECT_EQ(iconNow(), TrayIcon::mark);

    std::optional<QString> blocker = u"Terminal"_s;
    tray->secureInputBlocker = [&] { return blocker; };
    EXPECT_EQ(statusLine(), u"Shortcuts paused"_s);
    EXPECT_TRUE(listed(u"Shortcuts blocked by Terminal…"_s));
    EXPECT_EQ(iconNow(), TrayIcon::warning);
    int explained = 0;
    tray->explainSecureInput = [&] { ++explained; };
    EXPECT_TRUE(choose(u"Shortcuts blocked by Terminal…"_s));
    EXPECT_EQ(explained, 1);
    blocker.reset();

    dictation->fn().stop();
    EXPECT_EQ(statusLine(), u"Waiting for keyboard access"_s);
    EXPECT_EQ(iconNow(), TrayIcon::warning);
    dictation->fn().start();

    tray->fnKey = u"Right Ctrl"_s;
    EXPECT_EQ(statusLine(), u"Ready: hold Right Ctrl to dictate"_s);

    // a last change and a last dictation, as they come
    EXPECT_FALSE(open()[5].enabled);
    store->setLastChange(AppStore::Change{u"polish"_s, u"Polish"_s, u"a"_s, u"A."_s, clock.wallNow(), std::nullopt});
    EXPECT_EQ(open()[5].title, u"See What Changed"_s);
    EXPECT_TRUE(open()[5].enabled);
    EXPECT_FALSE(listed(u"Copy Last Dictation"_s));
    store->record(dictated(u"Meet at noon."_s, clock.wallNow()));
    EXPECT_TRUE(listed(u"Copy Last Dictation"_s));
}

TEST_F(TrayMenuTest, ATransformChosenInTheMenuRunsAFifthOfASecondLater) {
    newLogLines();
    ASSERT_TRUE(choose(u"Polish"_s));
    advance(0.19);
    EXPECT_EQ(newLogLines(), QStringList());
    advance(0.01);
    const QStringList lines = newLogLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), u"shortcut Polish pressed"_s);
    // the run reads the (empty) selection and gives up; it ends before the test does
    advance(5);
    EXPECT_FALSE(transforms->isBusy());
}

TEST_F(TrayMenuTest, ARunStillWaitingWhenTheMenuPartGoesDoesNothing) {
    newLogLines();
    tray->runTransform(u"polish"_s);
    tray.reset();
    advance(0.5);
    EXPECT_EQ(newLogLines(), QStringList());
}

TEST_F(TrayMenuTest, CopyLastPutsTheNewestDictationOnTheClipboardToStay) {
    EXPECT_FALSE(listed(u"Copy Last Dictation"_s));
    tray->copyLast(); // nothing to copy: the clipboard is left alone
    EXPECT_TRUE(desktop.items().isEmpty());

    store->record(dictated(u"older"_s, clock.wallNow()));
    store->record(dictated(u"Meet <b>at</b> noon & bring it."_s, clock.wallNow()));
    for (const StatusMenu::Item &item : open()) {
        if (item.title == u"Copy Last Dictation"_s) {
            EXPECT_EQ(item.toolTip, u"Meet <b>at</b> noon & bring it."_s);
        }
    }
    ASSERT_TRUE(choose(u"Copy Last Dictation"_s));
    EXPECT_EQ(desktop.items(), QList<PasteboardItem>{PasteboardItem::text(u"Meet <b>at</b> noon & bring it."_s)});
    for (const PasteboardItem &item : desktop.items())
        EXPECT_FALSE(item.value(SimDesktop::transientType).has_value());
}

TEST_F(TrayMenuTest, HidingTheIconAsksFirst) {
    int activations = 0;
    tray->activate = [&] { ++activations; };
    newLogLines();

    alerts.answer(u"Cancel"_s);
    ASSERT_TRUE(choose(u"Hide Tray Icon…"_s));
    ASSERT_EQ(alerts.shown.size(), 1);
    const Alert &alert = alerts.shown.first();
    EXPECT_EQ(alert.message, u"Hide Tavlo's tray icon?"_s);
    EXPECT_EQ(alert.informativeText,
              u"Tavlo keeps running: hold fn to dictate and use your shortcuts as usual. To show the icon again, start "
              u"Tavlo again from your applications menu, then turn on Settings → Show in tray."_s);
    EXPECT_EQ(alert.buttons, (QStringList{u"Hide Icon"_s, u"Cancel"_s}));
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(store->settings().showInMenuBar);
    EXPECT_TRUE(statusItem.visible);

    alerts.answer(std::nullopt); // closed without an answer
    tray->hideMenuBarIcon();
    EXPECT_TRUE(store->settings().showInMenuBar);
    EXPECT_EQ(newLogLines(), QStringList());

    alerts.answer(u"Hide Icon"_s);
    tray->hideMenuBarIcon();
    EXPECT_FALSE(store->settings().showInMenuBar);
    EXPECT_FALSE(statusItem.visible);
    EXPECT_EQ(newLogLines(), QStringList{u"menu bar icon hidden"_s});

    // turned on again in the settings: shown, once
    AppStore::Settings on = store->settings();
    on.showInMenuBar = true;
    store->setSettings(on);
    on.sounds = !on.sounds;
    store->setSettings(on);
    EXPECT_TRUE(statusItem.visible);
    EXPECT_EQ(newLogLines(), QStringList{u"menu bar icon shown"_s});
}

TEST_F(TrayMenuTest, ContactSupportOpensAMailToTheAddress) {
    EXPECT_FALSE(listed(u"Contact Support…"_s));
    tray->contactSupport();
    EXPECT_TRUE(desktop.openedURLs().isEmpty());

    tray->supportEmail = u"help desk@tavlo.app"_s; // no link can be made of it
    EXPECT_FALSE(listed(u"Contact Support…"_s));
    tray->contactSupport();
    EXPECT_TRUE(desktop.openedURLs().isEmpty());

    tray->supportEmail = u"help@tavlo.app"_s;
    ASSERT_TRUE(choose(u"Contact Support…"_s));
    EXPECT_EQ(desktop.openedURLs(), QList<QUrl>{QUrl(u"mailto:help@tavlo.app?subject=Tavlo"_s)});
}

TEST_F(TrayMenuTest, TheWindowsAndTheApplicationAreReachedThroughTheStartUpsCallbacks) {
    QStringList calls;
    tray->openHome = [&] { calls << u"home"_s; };
    tray->openSettings = [&] { calls << u"settings"_s; };
    tray->openAbout = [&] { calls << u"about"_s; };
    tray->quit = [&] { calls << u"quit"_s; };
    EXPECT_TRUE(choose(u"Open Tavlo"_s));
    EXPECT_TRUE(choose(u"Settings…"_s));
    EXPECT_TRUE(choose(u"About Tavlo"_s));
    EXPECT_TRUE(choose(u"Quit Tavlo"_s));
    EXPECT_EQ(calls, (QStringList{u"home"_s, u"settings"_s, u"about"_s, u"quit"_s}));

    // no updater: the item stays, disabled; with one it runs its check
    EXPECT_FALSE(choose(u"Check for Updates…"_s));
    tray->checkForUpdates = [&] { calls << u"updates"_s; };
    EXPECT_TRUE(choose(u"Check for Updates…"_s));
    EXPECT_EQ(calls.last(), u"updates"_s);
}

TEST_F(TrayMenuTest, TheMenuOutlivingTheMenuPartOffersNothing) {
    const QList<StatusMenu::Item> items = open();
    tray.reset();
    EXPECT_TRUE(statusItem.open().isEmpty());
    // items taken before do nothing once it is gone
    for (const StatusMenu::Item &item : items) {
        if (item.action)
            item.action();
    }
    EXPECT_TRUE(alerts.shown.isEmpty());
}

} // namespace
