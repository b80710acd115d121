#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Tavlo/UI/Controls/PageFrame.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class AccountCard;
class AppStore;
class Appearance;
class CardFrame;
class LanguageCard;
class PermissionsCard;
class PreferencesCard;
class ShortcutsCard;
class QuietButton;
class SettingsModel;

// The Settings page: its title, five titled cards and the footer. It refreshes the settings model
// when it appears and every second while shown (permissions change outside the app); the timer
// stops when the page hides. The page is built anew at each visit, so its state starts fresh.
class SettingsView final : public PageFrame {
    Q_OBJECT

public:
    // Where the footer's links go; the build's keys unless a test says otherwise.
    struct Links {
        std::optional<QUrl> website;
        std::optional<QUrl> support;
        static Links fromBuild();
    };

    SettingsView(SettingsModel &model, AppStore &store, const UiContext &context, QWidget *parent = nullptr);
    SettingsView(SettingsModel &model, AppStore &store, const UiContext &context, Links links,
                 QWidget *parent = nullptr);
    ~SettingsView() override;

    // The main view's factory of the page.
    static std::function<QWidget *()> factory(SettingsModel &model, AppStore &store, const UiContext &context);

    // The two confirmations; the flag is set while its question is open.
    void confirmClearHistory();
    void confirmDeleteAccount();
    bool confirmingClear() const { return m_confirmingClear; }
    bool confirmingDelete() const { return m_confirmingDelete; }

    // The language being typed on the page, kept while it lives.
    QString languageDraft;

    // A titled card: serif 20 with its symbol, 8 above the card holding `content`.
    static QWidget *group(const QString &title, const QString &symbol, QWidget *content, Appearance &appearance);

    // The five cards' slots, top to bottom: Account, Permissions, Another language, Preferences,
    // Shortcuts.
    CardFrame *accountSlot() const { return m_account; }
    CardFrame *permissionsSlot() const { return m_permissions; }
    CardFrame *languageSlot() const { return m_language; }
    CardFrame *preferencesSlot() const { return m_preferences; }
    CardFrame *shortcutsSlot() const { return m_shortcuts; }
    AccountCard *accountCard() const { return m_accountCard; }
    PermissionsCard *permissionsCard() const { return m_permissionsCard; }
    LanguageCard *languageCard() const { return m_languageCard; }
    PreferencesCard *preferencesCard() const { return m_preferencesCard; }
    ShortcutsCard *shortcutsCard() const { return m_shortcutsCard; }
    QWidget *footer() const { return m_footer; }
    // The footer's texts, left to right, the stretch as an empty string.
    QStringList footerItems() const;
    // The footer's button titled `text`; none when it isn't shown.
    QuietButton *footerButton(const QString &text) const;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QWidget *makeFooter();
    void applyColours();

    SettingsModel &m_model;
    AppStore &m_store;
    UiContext m_context;
    Links m_links;
    bool m_confirmingClear = false;
    bool m_confirmingDelete = false;

    CardFrame *m_account;
    CardFrame *m_permissions;
    CardFrame *m_language;
    CardFrame *m_preferences;
    CardFrame *m_shortcuts;
    AccountCard *m_accountCard;
    PermissionsCard *m_permissionsCard;
    LanguageCard *m_languageCard;
    PreferencesCard *m_preferencesCard;
    ShortcutsCard *m_shortcutsCard;
    QWidget *m_footer;
    QList<QWidget *> m_softTexts;
    Lifetime m_lifetime;
};
