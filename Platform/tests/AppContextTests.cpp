#include "Platform/AppContext.h"

#include "Platform/Sim/SimDesktop.h"
#include "Testing/ManualClock.h"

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
            "BundleIDsAreCaseSensitive", QStringLiteral("com.apple.Mail"), std::nullopt, {}, StyleContext::other},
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
    EXPECT_EQ(known.value(StyleContext::work),
              (QStringList{QStringLiteral("com.tinyspeck.slackmacgap"), QStringLiteral("com.microsoft.teams2"),
                           QStringLiteral("com.microsoft.teams"), QStringLiteral("com.linkedin.LinkedIn")}));
}

// --- the frontmost application on the simulated desktop -----------------------------------

class AppContextDesktop : public ::testing::Test {
protected:
    ManualClock clock;
    SimDesktop desktop{clock};
};

TEST_F(AppContextDesktop, ReadsTheFocusedWindowTitleOfTheFrontmostApplication) {
    EXPECT_EQ(AppContext::current(desktop), StyleContext::other) << "nothing frontmost";

    SimApp &firefox = desktop.launch(browser, QStringLiteral("Firefox"));
    desktop.activate(&firefox);
    EXPECT_EQ(AppContext::current(desktop), StyleContext::other) << "no window";

    firefox.windowTitle = QStringLiteral("Inbox (2) - Gmail — Mozilla Firefox");
    EXPECT_EQ(AppContext::current(desktop), StyleContext::email);
    EXPECT_EQ(firefox.lastMessagingTimeout, 0.2);

    EXPECT_EQ(AppContext::current(desktop, {{StyleContext::personal, {browser}}}), StyleContext::personal);
}

TEST_F(AppContextDesktop, AnUnreadableTitleLeavesTheBundleRules) {
    SimApp &slack = desktop.launch(QStringLiteral("com.tinyspeck.slackmacgap"));
    SimApp &firefox = desktop.launch(browser);
    slack.windowTitle = firefox.windowTitle = QStringLiteral("WhatsApp");

    for (const bool trusted : {false, true}) {
        desktop.setAccessibilityTrusted(trusted);
        slack.responsive = firefox.responsive = false;
        desktop.activate(&slack);
        EXPECT_EQ(AppContext::current(desktop), StyleContext::work);
        desktop.activate(&firefox);
        EXPECT_EQ(AppContext::current(desktop), StyleContext::other);
    }
    firefox.responsive = true;
    EXPECT_EQ(AppContext::current(desktop), StyleContext::personal);
}

} // namespace
