#include "Tavlo/Models/AppContext.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"
#include "Testing/TaskRunner.h"

#include <gtest/gtest.h>

// found by argument-dependent lookup, so it lives beside StyleContext (in this file only)
static void PrintTo(StyleContext c, std::ostream *os) { *os << toString(c).toStdString(); }

namespace {

struct ContextCase {
    const char *name;
    std::optional<QString> bundleID;
    std::optional<QString> title;
    AppContext::Apps extra;
    StyleContext expected;

    friend void PrintTo(const ContextCase &c, std::ostream *os) { *os << c.name; }
};

class AppContextRules : public ::testing::TestWithParam<ContextCase> {};

TEST_P(AppContextRules, Classifies) {
    const ContextCase &c = GetParam();
    EXPECT_EQ(AppContext::context(c.bundleID, c.title, c.extra), c.expected);
}

const QString mail = QStringLiteral("com.apple.mail");
const QString teams = QStringLiteral("com.microsoft.teams2");
const QString browser = QStringLiteral("org.mozilla.firefox");

INSTANTIATE_TEST_SUITE_P(
    Cases, AppContextRules,
    ::testing::Values(
        ContextCase{
            "KnownMessenger", QStringLiteral("ru.keepcoder.Telegram"), std::nullopt, {}, StyleContext::personal},
        ContextCase{"KnownWorkChat", QStringLiteral("com.tinyspeck.slackmacgap"), std::nullopt, {}, StyleContext::work},
        ContextCase{"KnownMail", mail, std::nullopt, {}, StyleContext::email},
        ContextCase{
            "BundleIDsIgnoreASCIICase", QStringLiteral("com.apple.Mail"), std::nullopt, {}, StyleContext::email},
        ContextCase{"UserIDsIgnoreASCIICase",
                    QStringLiteral("Org.Mozilla.Firefox"),
                    std::nullopt,
                    {{StyleContext::work, {browser}}},
                    StyleContext::work},
        // the long s folds to "s" under Unicode case folding, but only ASCII case is ignored
        ContextCase{"OnlyASCIICaseIsIgnored",
                    QString(QChar(0x017F)) + QStringLiteral("lack"),
                    std::nullopt,
                    {},
                    StyleContext::other},
        ContextCase{"UserAssignment", browser, std::nullopt, {{StyleContext::work, {browser}}}, StyleContext::work},
        ContextCase{"UserPersonalBeforeBuiltInEmail",
                    mail,
                    std::nullopt,
                    {{StyleContext::personal, {mail}}},
                    StyleContext::personal},
        ContextCase{"UserPersonalBeforeBuiltInWork",
                    teams,
                    std::nullopt,
                    {{StyleContext::personal, {teams}}},
                    StyleContext::personal},
        ContextCase{"BuiltInPersonalBeforeUserWork",
                    QStringLiteral("com.hnc.Discord"),
                    std::nullopt,
                    {{StyleContext::work, {QStringLiteral("com.hnc.Discord")}}},
                    StyleContext::personal},
        ContextCase{"BundleIDDecidesBeforeTitle", mail, QStringLiteral("Slack | general"), {}, StyleContext::email},
        ContextCase{"InboxCountAndGmail",
                    browser,
                    QStringLiteral("Inbox (3) - me@example.com - Gmail"),
                    {},
                    StyleContext::email},
        ContextCase{"WorkWordsBeforeEmailWords", browser, QStringLiteral("Gmail and Slack"), {}, StyleContext::work},
        ContextCase{
            "PersonalWordsFirst", browser, QStringLiteral("Outlook invite - Signal"), {}, StyleContext::personal},
        ContextCase{"LowerCaseWord", browser, QStringLiteral("whatsapp web"), {}, StyleContext::personal},
        ContextCase{"UpperCaseWord", browser, QStringLiteral("PROTON MAIL — INBOX"), {}, StyleContext::email},
        ContextCase{"MultiWordKeyword", browser, QStringLiteral("Microsoft Teams (work)"), {}, StyleContext::work},
        ContextCase{"NoBundleIDTitleDecides", std::nullopt, QStringLiteral("Google Chat"), {}, StyleContext::work},
        ContextCase{"UnknownUntitled", browser, std::nullopt, {}, StyleContext::other},
        ContextCase{"UnknownTitle", browser, QStringLiteral("Recipes - Notes"), {}, StyleContext::other},
        ContextCase{"EmptyTitle", std::nullopt, QString(), {}, StyleContext::other}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AppContextTable, EveryKnownAppClassifiesAsItsContext) {
    const AppContext::Apps &known = AppContext::knownApps();
    EXPECT_EQ(known.keys(), (QList<StyleContext>{StyleContext::personal, StyleContext::work, StyleContext::email}));
    for (auto it = known.begin(); it != known.end(); ++it) {
        EXPECT_FALSE(it.value().isEmpty());
        for (const QString &id : it.value())
            EXPECT_EQ(AppContext::context(id, std::nullopt), it.key()) << id.toStdString();
    }
}

// The identifiers of the other platform come first and unchanged, then the Linux classes.
TEST(AppContextTable, ListsTheBundleIdentifiersInOrderAheadOfTheLinuxClasses) {
    const auto list = [](std::initializer_list<const char16_t *> ids) {
        QStringList out;
        for (const char16_t *id : ids)
            out.append(QString::fromUtf16(id));
        return out;
    };
    const AppContext::Apps expected{
        {StyleContext::personal,
         list({u"net.whatsapp.WhatsApp", u"desktop.WhatsApp", u"ru.keepcoder.Telegram", u"com.tdesktop.Telegram",
               u"com.hnc.Discord", u"com.apple.MobileSMS", u"com.facebook.archon", u"org.whispersystems.signal-desktop",
               u"com.burbn.instagram", u"TelegramDesktop", u"discord", u"Signal"})},
        {StyleContext::work,
         list({u"com.tinyspeck.slackmacgap", u"com.microsoft.teams2", u"com.microsoft.teams", u"com.linkedin.LinkedIn",
               u"Slack", u"teams-for-linux", u"Microsoft Teams - Preview"})},
        {StyleContext::email,
         list({u"com.apple.mail", u"com.microsoft.Outlook", u"com.superhuman.electron", u"com.readdle.smartemail-Mac",
               u"com.google.Gmail", u"it.bloop.airmail2", u"com.mimestream.Mimestream", u"thunderbird", u"Thunderbird",
               u"Evolution", u"Geary", u"kmail", u"Claws-mail", u"Mailspring"})},
    };
    EXPECT_EQ(AppContext::knownApps(), expected);
}

// A Linux window: its WM_CLASS class and its title.
struct LinuxCase {
    const char *name;
    std::optional<QString> wmClass;
    std::optional<QString> title;
    StyleContext expected;

    friend void PrintTo(const LinuxCase &c, std::ostream *os) { *os << c.name; }
};

class AppContextLinux : public ::testing::TestWithParam<LinuxCase> {};

TEST_P(AppContextLinux, Classifies) {
    const LinuxCase &c = GetParam();
    EXPECT_EQ(AppContext::context(c.wmClass, c.title), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppContextLinux,
    ::testing::Values(
        LinuxCase{"Telegram", QStringLiteral("TelegramDesktop"), QStringLiteral("Telegram"), StyleContext::personal},
        LinuxCase{"Discord", QStringLiteral("discord"), std::nullopt, StyleContext::personal},
        LinuxCase{"SignalClassBeforeMailTitle", QStringLiteral("Signal"), QStringLiteral("Gmail link"),
                  StyleContext::personal},
        LinuxCase{"Slack", QStringLiteral("Slack"), QStringLiteral("general - Acme"), StyleContext::work},
        LinuxCase{"TeamsForLinux", QStringLiteral("teams-for-linux"), std::nullopt, StyleContext::work},
        LinuxCase{"TeamsPreview", QStringLiteral("Microsoft Teams - Preview"), std::nullopt, StyleContext::work},
        LinuxCase{"ThunderbirdOld", QStringLiteral("Thunderbird"), std::nullopt, StyleContext::email},
        LinuxCase{"ThunderbirdNew", QStringLiteral("thunderbird"), std::nullopt, StyleContext::email},
        LinuxCase{"Evolution", QStringLiteral("Evolution"), QStringLiteral("Mail - Evolution"), StyleContext::email},
        LinuxCase{"Geary", QStringLiteral("Geary"), std::nullopt, StyleContext::email},
        LinuxCase{"KMail", QStringLiteral("kmail"), std::nullopt, StyleContext::email},
        LinuxCase{"Claws", QStringLiteral("Claws-mail"), std::nullopt, StyleContext::email},
        LinuxCase{"Mailspring", QStringLiteral("Mailspring"), std::nullopt, StyleContext::email},
        LinuxCase{"ClassesIgnoreASCIICase", QStringLiteral("slack"), std::nullopt, StyleContext::work},
        LinuxCase{"FirefoxGmail", QStringLiteral("firefox"), QStringLiteral("Inbox (4) - Gmail — Mozilla Firefox"),
                  StyleContext::email},
        LinuxCase{"ChromiumWhatsApp", QStringLiteral("Chromium"), QStringLiteral("WhatsApp - Chromium"),
                  StyleContext::personal},
        LinuxCase{"ChromeLinkedIn", QStringLiteral("Google-chrome"), QStringLiteral("Feed | LinkedIn - Google Chrome"),
                  StyleContext::work},
        LinuxCase{"XtermInboxTitle", QStringLiteral("XTerm"), QStringLiteral("Inbox – Gmail"), StyleContext::email},
        LinuxCase{"EditorIsOther", QStringLiteral("Gedit"), QStringLiteral("notes.txt - gedit"), StyleContext::other},
        LinuxCase{"BrowserUntitled", QStringLiteral("firefox"), std::nullopt, StyleContext::other}),
    [](const auto &info) { return std::string(info.param.name); });

// --- the frontmost application on the simulated desktop -----------------------------------

class AppContextDesktop : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(AppContextDesktop, ReadsTheFocusedWindowTitleOfTheFrontmostApplication) {
    EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::other) << "nothing frontmost";

    SimApp &firefox = desktop.launch(browser, QStringLiteral("Firefox"));
    desktop.activate(&firefox);
    EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::other) << "no window";

    firefox.windowTitle = QStringLiteral("Inbox (2) - Gmail — Mozilla Firefox");
    EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::email);
    EXPECT_EQ(firefox.lastMessagingTimeout, Clock::milliseconds(200));

    EXPECT_EQ(Testing::resultNow(AppContext::current(desktop, {{StyleContext::personal, {browser}}})),
              StyleContext::personal);
}

TEST_F(AppContextDesktop, AnUnreadableTitleLeavesTheBundleRules) {
    SimApp &slack = desktop.launch(QStringLiteral("com.tinyspeck.slackmacgap"));
    SimApp &firefox = desktop.launch(browser);
    slack.windowTitle = firefox.windowTitle = QStringLiteral("WhatsApp");

    for (const bool trusted : {false, true}) {
        desktop.setAccessibilityTrusted(trusted);
        slack.responsive = firefox.responsive = false;
        desktop.activate(&slack);
        EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::work);
        desktop.activate(&firefox);
        EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::other);
    }
    firefox.responsive = true;
    EXPECT_EQ(Testing::resultNow(AppContext::current(desktop)), StyleContext::personal);
}

} // namespace
