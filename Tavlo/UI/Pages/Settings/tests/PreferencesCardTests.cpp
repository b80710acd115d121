#include "Tavlo/UI/Pages/Settings/PreferencesCard.h"

#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/Switch.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

using namespace Qt::StringLiterals;

class PreferencesCardTest : public SettingsTesting::SettingsPageTest {
protected:
    PreferencesCard &card() { return *view->preferencesCard(); }

    static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
};

class CountingUpdater final : public Updater {
public:
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool on) override { checks = on; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override { downloads = on; }
    void checkForUpdates() override { ++checksNow; }
    bool checks = false;
    bool downloads = false;
    int checksNow = 0;
};

TEST_F(PreferencesCardTest, ShowsSixRowsWithTheLinuxWording) {
    open();
    QStringList titles;
    for (SettingRow *row : card().rows())
        titles.append(row->title());
    EXPECT_EQ(titles, (QStringList{u"Launch at login"_s, u"Install updates automatically"_s, u"Pill position"_s,
                                   u"Show in tray"_s, u"Sounds"_s, u"Keep history"_s}));
    EXPECT_EQ(card().rows()[5]->detail(), u"Last 50, on this computer only"_s);
    EXPECT_EQ(card().rows()[3]->detail(), u"Off hides the icon; Tavlo keeps running"_s);
    click(card().traySwitch());
    EXPECT_FALSE(store->settings().showInMenuBar);
    EXPECT_EQ(card().rows()[3]->detail(),
              u"Hidden. Tavlo keeps running; start it again from your applications menu to come back here"_s);
}

TEST_F(PreferencesCardTest, AFailedLoginItemChangeSnapsBack) {
    // a file where the autostart folder should be: the entry can't be written
    ASSERT_TRUE(QDir().mkpath(home.configHome()));
    QFile blocker(home.configHome() + u"/autostart"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    Switch *toggle = card().launchAtLoginSwitch();
    EXPECT_FALSE(toggle->value());
    click(toggle);
    EXPECT_FALSE(toggle->value());
    EXPECT_FALSE(settings->launchAtLogin());
    bool logged = false;
    for (const QString &line : Testing::logLines())
        logged |= line.startsWith(u"launch at login: "_s);
    EXPECT_TRUE(logged);

    ASSERT_TRUE(QFile::remove(home.configHome() + u"/autostart"_s)); // now it works
    click(toggle);
    EXPECT_TRUE(toggle->value());
    EXPECT_TRUE(settings->launchAtLogin());
}

TEST_F(PreferencesCardTest, UpdateControlsNeedAnUpdater) {
    open();
    EXPECT_FALSE(card().checkNowButton()->isEnabled());
    EXPECT_FALSE(card().autoUpdateSwitch()->isEnabled());
    EXPECT_TRUE(card().checkNowButton()->isVisibleTo(&card()));

    auto updater = std::make_shared<CountingUpdater>();
    settings->setUpdater(updater);
    open();
    EXPECT_TRUE(card().checkNowButton()->isEnabled());
    click(card().checkNowButton());
    EXPECT_EQ(updater->checksNow, 1);
    click(card().autoUpdateSwitch());
    EXPECT_TRUE(updater->downloads);
    EXPECT_TRUE(card().autoUpdateSwitch()->value());
}

TEST_F(PreferencesCardTest, ResetForgetsThePillsPlace) {
    UserDefaults().setValue(u"pillCenter"_s, QVariantList{0.5, 0.25});
    UserDefaults().setValue(u"apiURL"_s, u"http://127.0.0.1:1/"_s);
    open();
    click(card().resetPillButton());
    EXPECT_FALSE(UserDefaults().contains(u"pillCenter"_s));
    EXPECT_TRUE(UserDefaults().contains(u"apiURL"_s)); // only the pill's
    // the defaults live in the temporary home
    EXPECT_TRUE(UserDefaults().fileName().startsWith(home.path())) << UserDefaults().fileName().toStdString();
}

TEST_F(PreferencesCardTest, KeepHistoryOnlyDecidesWhatIsRecorded) {
    open();
    EXPECT_FALSE(card().clearHistoryButton()->isEnabled());
    record({u"one"_s});
    EXPECT_TRUE(card().clearHistoryButton()->isEnabled());

    click(card().keepHistorySwitch());
    EXPECT_FALSE(store->settings().keepHistory);
    EXPECT_EQ(store->history().size(), 1);
    record({u"two"_s});
    EXPECT_EQ(store->history().size(), 1);

    dialogs.queueConfirmation(false);
    click(card().clearHistoryButton());
    EXPECT_TRUE(view->confirmingClear());
    ASSERT_FALSE(dialogs.confirmations().empty());
    EXPECT_EQ(dialogs.confirmations().back().title, u"Delete all history?"_s);
}

TEST_F(PreferencesCardTest, SwitchesFollowTheStore) {
    open();
    AppStore::Settings changed = store->settings();
    changed.sounds = false;
    changed.showInMenuBar = false;
    store->setSettings(changed);
    EXPECT_FALSE(card().soundsSwitch()->value());
    EXPECT_FALSE(card().traySwitch()->value());
    click(card().soundsSwitch());
    EXPECT_TRUE(store->settings().sounds);
}

} // namespace
