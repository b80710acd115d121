#pragma once

#include "Tavlo/UI/Controls/UiContext.h"

#include <QString>
#include <QWidget>

#include <functional>

class InkButton;
class MenuButton;
class PanelDisc;
class PlainLabel;
class SettingsModel;
class Spinner;

// The Account card's content: who is signed in, with the account menu; the sign-in buttons while
// signed out; or the warning of a build without a server. The model's message shows last. Built
// once and updated in place as the model changes; it keeps no state of its own.
class AccountCard final : public QWidget {
    Q_OBJECT

public:
    enum class State { signedIn, signedOut, notConfigured };

    // `confirmDelete` asks before the account is deleted (the page's confirmation).
    AccountCard(SettingsModel &model, const UiContext &context, std::function<void()> confirmDelete,
                QWidget *parent = nullptr);

    State state() const;
    // The sign-in button of `provider` ("apple", "google", "dev"); none for another provider.
    InkButton *signInButton(const QString &provider) const;
    // The spinner shown in place of the symbol of the provider signing in.
    Spinner *spinner() const { return m_spinner; }
    MenuButton *menuButton() const { return m_menu; }
    PlainLabel *nameLabel() const { return m_name; }
    PlainLabel *secondLineLabel() const { return m_secondLine; }
    PlainLabel *messageLabel() const { return m_message; }
    // Why the address set in the settings was refused; null when none was.
    PlainLabel *refusalLabel() const { return m_refusal; }
    // The letter the avatar shows; empty while it shows a symbol.
    QString avatarLetter() const;
    QString avatarSymbol() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeSpinner();
    QWidget *makeSignedIn();
    QWidget *makeSignedOut();
    QWidget *makeNotConfigured();
    void follow();
    void applyColours();

    SettingsModel &m_model;
    UiContext m_context;
    std::function<void()> m_confirmDelete;

    QWidget *m_signedIn;
    PanelDisc *m_avatar = nullptr;
    PlainLabel *m_name = nullptr;
    PlainLabel *m_secondLine = nullptr;
    MenuButton *m_menu = nullptr;

    QWidget *m_signedOut;
    QList<QPair<QString, InkButton *>> m_buttons;
    Spinner *m_spinner = nullptr;

    QWidget *m_notConfigured;
    PlainLabel *m_warning = nullptr;

    PlainLabel *m_message;
    PlainLabel *m_refusal = nullptr;
};
