#include "Tavlo/UI/Pages/Settings/AccountCard.h"

#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Spinner.h"
#include "Tavlo/UI/Controls/tests/ThemeFixture.h"
#include "Tavlo/UI/Pages/Settings/tests/SettingsFixture.h"
#include "Testing/TaskRunner.h"

#include <QMenu>

namespace {

using namespace Qt::StringLiterals;

class AccountCardTest : public SettingsTesting::SettingsPageTest {
protected:
    AccountCard &card() { return *view->accountCard(); }

    // Signed in as `account` on the fake backend, the page opened and the account loaded.
    void openSignedInAs(const Testing::FakeBackend::Account &account) {
        view.reset();
        useBackend(backend.url());
        backend.addSession(u"session-token"_s, account);
        service->signIn();
        open();
        ASSERT_TRUE(Testing::waitUntil([&] { return settings->account().has_value(); }));
    }

    QStringList shownProviders() {
        QStringList out;
        for (const QString &provider : {SettingsModel::apple, SettingsModel::google, SettingsModel::dev})
            if (card().signInButton(provider)->isVisibleTo(&card()))
                out.append(provider);
        return out;
    }

    static QStringList menuItems(const MenuButton &button) {
        QStringList out;
        for (QAction *action : button.popupMenu()->actions())
            out.append(action->isSeparator() ? u"-"_s : action->text());
        return out;
    }

    QAction *menuAction(const QString &text) {
        for (QAction *action : card().menuButton()->popupMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
};

// The address the user set and we refused is explained, whether or not the build's serves instead.
TEST_F(AccountCardTest, SaysWhyTheAddressInTheSettingsWasRefused) {
    open();
    EXPECT_EQ(card().refusalLabel(), nullptr);

    view.reset();
    service->client().setAddressRefusal(u"it holds a user name or password"_s);
    open();
    ASSERT_NE(card().refusalLabel(), nullptr);
    EXPECT_TRUE(card().refusalLabel()->isVisibleTo(&card()));
    EXPECT_EQ(card().refusalLabel()->fullText(),
              u"The server address in Tavlo's settings (apiURL) was refused: it holds a user name or password."_s);
    EXPECT_EQ(card().state(), AccountCard::State::notConfigured);

    onBackend(false);
    service->client().setAddressRefusal(u"only https addresses are allowed, or http to this computer"_s);
    open();
    ASSERT_NE(card().refusalLabel(), nullptr);
    EXPECT_EQ(card().refusalLabel()->fullText(),
              u"The server address in Tavlo's settings (apiURL) was refused: only https addresses are allowed, or "
              u"http to this computer. The build's own server is used instead."_s);
    EXPECT_EQ(card().state(), AccountCard::State::signedOut);
}

TEST_F(AccountCardTest, ShowsOneOfThreeStatesAndTheMessageLast) {
    // no server address in this build
    open();
    EXPECT_EQ(card().state(), AccountCard::State::notConfigured);
    EXPECT_TRUE(shownProviders().isEmpty());
    EXPECT_FALSE(card().menuButton()->isVisibleTo(&card()));
    EXPECT_FALSE(card().messageLabel()->isVisibleTo(&card()));

    // a server, nobody signed in
    onBackend(false);
    open();
    EXPECT_EQ(card().state(), AccountCard::State::signedOut);
    EXPECT_EQ(shownProviders(), (QStringList{u"apple"_s, u"google"_s, u"dev"_s}));
    EXPECT_FALSE(card().menuButton()->isVisibleTo(&card()));

    // signed in before the account arrived: a stand-in name and letter, the whole menu
    const Testing::FakeBackend::Account ada{u"ada@example.com"_s, u"Ada"_s, u"google"_s};
    backend.addSession(u"session-token"_s, ada);
    backend.queue(u"GET"_s, u"v1/me"_s,
                  Testing::FakeBackend::Reply::json({{u"account"_s, ada.toJson()}, {u"plan"_s, u"free"_s}}).held());
    service->signIn();
    open();
    EXPECT_EQ(card().state(), AccountCard::State::signedIn);
    EXPECT_EQ(card().nameLabel()->fullText(), u"Signed in"_s);
    EXPECT_EQ(card().avatarLetter(), u"?"_s);
    EXPECT_FALSE(card().secondLineLabel()->isVisibleTo(&card()));
    EXPECT_TRUE(shownProviders().isEmpty());
    EXPECT_EQ(menuItems(*card().menuButton()), (QStringList{u"Sign Out"_s, u"-"_s, u"Delete Account…"_s}));
    EXPECT_EQ(card().menuButton()->toolTip(), u"Account"_s);

    // the answer arrives: the same card shows the account
    AccountCard *shown = &card();
    backend.release();
    ASSERT_TRUE(Testing::waitUntil([&] { return settings->account().has_value(); }));
    EXPECT_EQ(&card(), shown);
    EXPECT_EQ(card().nameLabel()->fullText(), u"Ada"_s);
    EXPECT_EQ(card().avatarLetter(), u"A"_s);
    EXPECT_EQ(card().secondLineLabel()->fullText(), u"ada@example.com"_s);
    EXPECT_TRUE(card().secondLineLabel()->isVisibleTo(&card()));
}

TEST_F(AccountCardTest, ShowsTheLoadedAccountInPlace) {
    struct Case {
        const char *name;
        Testing::FakeBackend::Account account;
        QString shown, letter, symbol;
        std::optional<QString> second;
    };
    const Case cases[] = {
        {"name and email", {u"ada@example.com"_s, u"ada"_s, u"google"_s}, u"ada"_s, u"A"_s, {}, u"ada@example.com"_s},
        {"email only", {u"zed@example.com"_s, std::nullopt, u"google"_s}, u"zed@example.com"_s, u"Z"_s, {}, {}},
        {"apple", {u"ann@example.com"_s, u"Ann"_s, u"apple"_s}, u"Ann"_s, {}, u"apple.logo"_s, u"ann@example.com"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openSignedInAs(c.account);
        EXPECT_EQ(card().nameLabel()->fullText(), c.shown);
        EXPECT_EQ(card().avatarLetter(), c.letter);
        EXPECT_EQ(card().avatarSymbol(), c.symbol);
        EXPECT_EQ(card().secondLineLabel()->isVisibleTo(&card()), c.second.has_value());
        EXPECT_EQ(card().secondLineLabel()->fullText(), c.second.value_or(QString()));
    }
}

TEST_F(AccountCardTest, WhileOneSignInRunsEveryButtonWaits) {
    onBackend(false);
    open();
    settings->signIn(SettingsModel::apple); // the browser sheet stays open
    ASSERT_EQ(settings->signingIn(), SettingsModel::apple);
    for (const QString &provider : {SettingsModel::apple, SettingsModel::google, SettingsModel::dev}) {
        SCOPED_TRACE(provider.toStdString());
        InkButton *button = card().signInButton(provider);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_EQ(button->isSymbolHidden(), provider == SettingsModel::apple);
    }
    EXPECT_EQ(card().spinner()->parentWidget(), card().signInButton(SettingsModel::apple));
    EXPECT_TRUE(card().spinner()->isVisible());
    EXPECT_TRUE(card().signInButton(SettingsModel::apple)->rect().contains(card().spinner()->geometry()));

    const qsizetype asked = backend.requests().size();
    card().signInButton(SettingsModel::google)->click();
    settle();
    EXPECT_EQ(backend.requests().size(), asked);
    EXPECT_EQ(settings->signingIn(), SettingsModel::apple);

    presenter.cancelShown(); // the sign-in ends: every button and symbol back
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->signingIn(); }));
    EXPECT_TRUE(card().signInButton(SettingsModel::google)->isEnabled());
    EXPECT_FALSE(card().signInButton(SettingsModel::apple)->isSymbolHidden());
    EXPECT_FALSE(card().spinner()->isVisible());
}

TEST_F(AccountCardTest, TheTestAccountIsOfferedOnlyForALocalServer) {
    view.reset();
    useBackend(QUrl(u"https://api.tavlo.example/"_s));
    open();
    EXPECT_EQ(shownProviders(), (QStringList{u"apple"_s, u"google"_s}));
    onBackend(false);
    open();
    EXPECT_EQ(shownProviders(), (QStringList{u"apple"_s, u"google"_s, u"dev"_s}));
}

TEST_F(AccountCardTest, TheTestAccountSignsInAndTheMenuSignsOut) {
    onBackend(false);
    open();
    card().signInButton(SettingsModel::dev)->click();
    ASSERT_TRUE(Testing::waitUntil([&] { return card().state() == AccountCard::State::signedIn; }));
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->signingIn(); }));
    EXPECT_EQ(card().nameLabel()->fullText(), u"Test account"_s);
    EXPECT_EQ(card().avatarLetter(), u"T"_s);

    menuAction(u"Sign Out"_s)->trigger();
    ASSERT_TRUE(Testing::waitUntil([&] { return card().state() == AccountCard::State::signedOut; }));
    EXPECT_TRUE(card().signInButton(SettingsModel::dev)->isEnabled());
}

TEST_F(AccountCardTest, DeletingTheAccountAsksAndReportsOnTheCard) {
    openSignedInAs({u"ada@example.com"_s, u"Ada"_s, u"google"_s});
    dialogs.queueConfirmation(true);
    menuAction(u"Delete Account…"_s)->trigger();
    EXPECT_TRUE(view->confirmingDelete());
    EXPECT_EQ(requestsTo(u"v1/account"_s), 0); // nothing before the answer
    clock.runDue();
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->accountMessage().isEmpty(); }));
    EXPECT_EQ(requestsTo(u"v1/account"_s), 1);
    EXPECT_FALSE(backend.hasSession(u"session-token"_s));
    EXPECT_EQ(card().messageLabel()->fullText(), u"Your account was deleted."_s);
    EXPECT_TRUE(card().messageLabel()->isVisibleTo(&card()));
    ASSERT_TRUE(Testing::waitUntil([&] { return card().state() == AccountCard::State::signedOut; }));
}

TEST_F(AccountCardTest, OutsideTextShowsAsItCame) {
    openSignedInAs({hostile(), hostile(), u"google"_s});
    backend.fix(u"DELETE"_s, u"v1/account"_s, Testing::FakeBackend::Reply::error(500, u"oops"_s, hostile()));
    settings->deleteAccount();
    ASSERT_TRUE(Testing::waitUntil([&] { return !settings->accountMessage().isEmpty(); }));
    EXPECT_EQ(card().nameLabel()->fullText(), hostile());
    EXPECT_EQ(card().secondLineLabel()->fullText(), hostile());
    EXPECT_EQ(card().avatarLetter(), u"<"_s);
    EXPECT_EQ(card().messageLabel()->fullText(), settings->accountMessage());
    EXPECT_TRUE(card().messageLabel()->fullText().startsWith(u"Couldn't delete the account: "_s));
    EXPECT_TRUE(auditPlainText(card()));
}

TEST_F(AccountCardTest, LooksRightSignedOutAndSignedIn) {
    ui.fnKey = u"Right Ctrl"_s;
    // signed out on a local server, some permissions missing
    desktop.setAccessibilityTrusted(false);
    desktop.setFnKeyUsage(std::nullopt);
    onBackend(false);
    open();
    settle();
    expectGolden(renderGroups(view->accountSlot(), view->permissionsSlot()), u"settings-account-signed-out"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(renderGroups(view->accountSlot(), view->permissionsSlot()), u"settings-account-signed-out-dark"_s);
    ASSERT_TRUE(ImageCompare::pinTestFont());
    settle();

    desktop.setAccessibilityTrusted(true);
    desktop.setFnKeyUsage(0);
    openSignedInAs({u"ada@example.com"_s, u"Ada Lovelace"_s, u"google"_s});
    settle();
    expectGolden(renderGroups(view->accountSlot(), view->permissionsSlot()), u"settings-account-signed-in"_s);
    QApplication::setPalette(ThemeTesting::darkPalette());
    settle();
    expectGolden(renderGroups(view->accountSlot(), view->permissionsSlot()), u"settings-account-signed-in-dark"_s);
}

} // namespace
