#pragma once

#include "EngineKit/TavloService.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QList>
#include <QUrl>
#include <QWidget>

#include <optional>

class LinkButton;
class OnboardingSignInButton;
class PlainLabel;
class SettingsModel;
class SymbolLabel;

// The welcome's account step: the providers to sign in with, or who is signed in; the model's
// last account message; and, when the build names a website, the terms line. Follows the model in
// place.
class OnboardingAccountStep final : public QWidget {
    Q_OBJECT

public:
    static constexpr int columnWidth = 300;

    OnboardingAccountStep(SettingsModel &model, const UiContext &context, std::optional<QUrl> website,
                          QWidget *parent = nullptr);

    // "Signed in as " and the account's email, else its name, else "you".
    static QString signedInText(const std::optional<TavloService::Account> &account);

    // The provider buttons in order (hidden while signed in).
    const QList<OnboardingSignInButton *> &providerButtons() const { return m_providers; }
    // The signed-in line (hidden while signed out).
    QWidget *signedInRow() const { return m_signedInRow; }
    PlainLabel *signedInLabel() const { return m_signedInLabel; }
    PlainLabel *message() const { return m_message; }
    // The terms line; none without a website.
    QWidget *termsRow() const { return m_terms; }
    LinkButton *termsLink() const { return m_termsLink; }
    LinkButton *privacyLink() const { return m_privacyLink; }

private:
    void follow();
    QWidget *makeTerms(const QUrl &website);

    SettingsModel &m_model;
    UiContext m_context;
    QList<OnboardingSignInButton *> m_providers;
    QWidget *m_signedInRow;
    SymbolLabel *m_signedInSymbol;
    PlainLabel *m_signedInLabel;
    PlainLabel *m_message;
    QWidget *m_terms = nullptr;
    LinkButton *m_termsLink = nullptr;
    LinkButton *m_privacyLink = nullptr;
};
