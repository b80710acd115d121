#include "Tavlo/UI/Onboarding/OnboardingAccountStep.h"

#include "Base/Detached.h"
#include "Platform/Desktop.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/System/Links.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/LinkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Onboarding/OnboardingHeading.h"
#include "Tavlo/UI/Onboarding/OnboardingSignInButton.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

struct Provider {
    QString title;
    QString symbol;
    QString provider;
};

QPalette green(QPalette palette) {
    palette.setColor(QPalette::WindowText, Theme::green());
    return palette;
}

} // namespace

OnboardingAccountStep::OnboardingAccountStep(SettingsModel &model, const UiContext &context,
                                             std::optional<QUrl> website, QWidget *parent)
    : QWidget(parent), m_model(model), m_context(context) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(new OnboardingHeading(u"Create your account"_s, QString(), m_context.appearance, this));

    auto *box = new QWidget(this);
    box->setMaximumWidth(columnWidth);
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    m_signedInRow = new QWidget(box);
    auto *signedIn = new QHBoxLayout(m_signedInRow);
    signedIn->setContentsMargins(0, 0, 0, 0);
    signedIn->setSpacing(6);
    m_signedInSymbol = new SymbolLabel(u"checkmark.circle.fill"_s, 14, 16, Theme::green(), m_signedInRow);
    m_signedInLabel = new PlainLabel(QString(), m_signedInRow);
    m_signedInLabel->setFont(Theme::font(14, QFont::Medium));
    signedIn->addWidget(m_signedInSymbol, 0, Qt::AlignVCenter);
    signedIn->addWidget(m_signedInLabel, 1, Qt::AlignVCenter);
    stack->addWidget(m_signedInRow);

    QList<Provider> providers{{u"Continue with Apple"_s, u"apple.logo"_s, SettingsModel::apple},
                              {u"Continue with Google"_s, u"g.circle.fill"_s, SettingsModel::google}};
    if (model.isLocalServer())
        providers.append({u"Local test account"_s, u"hammer"_s, SettingsModel::dev});
    for (const Provider &p : providers) {
        auto *button = new OnboardingSignInButton(p.title, p.symbol, p.provider, context.ticker, box);
        connect(button, &QAbstractButton::clicked, this, [this, provider = p.provider] {
            if (m_model.signingIn())
                return;
            // the model reports through its state; nothing waits for the task here
            startDetached(m_model.signIn(provider));
        });
        stack->addWidget(button);
        m_providers.append(button);
    }
    column->addWidget(box);

    m_message = softText(QString(), 12, m_context.appearance, this);
    column->addWidget(m_message);

    if (website)
        column->addWidget(makeTerms(*website));
    column->addStretch(1);

    for (auto signal : {&SettingsModel::signedInChanged, &SettingsModel::accountChanged,
                        &SettingsModel::signingInChanged, &SettingsModel::accountMessageChanged})
        connect(&m_model, signal, this, &OnboardingAccountStep::follow);
    connect(&m_context.appearance, &Appearance::changed, this, [this] {
        m_signedInSymbol->setColour(Theme::green());
        m_signedInLabel->setPalette(green(m_signedInLabel->palette()));
    });
    m_signedInLabel->setPalette(green(m_signedInLabel->palette()));
    follow();
}

QString OnboardingAccountStep::signedInText(const std::optional<TavloService::Account> &account) {
    QString who = u"you"_s;
    if (account) {
        if (account->email && !account->email->isEmpty())
            who = *account->email;
        else if (account->name && !account->name->isEmpty())
            who = *account->name;
    }
    return u"Signed in as "_s + who;
}

QWidget *OnboardingAccountStep::makeTerms(const QUrl &website) {
    m_terms = new QWidget(this);
    auto *row = new QHBoxLayout(m_terms);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    const auto text = [this](const QString &words) { return softText(words, 11, m_context.appearance, m_terms); };
    Workspace &workspace = m_context.desktop.workspace();
    const auto link = [this, &workspace](const QString &title, QUrl url) {
        auto *button = new LinkButton(title, m_terms, 11);
        connect(button, &QAbstractButton::clicked, this, [&workspace, url] { workspace.openURL(url); });
        return button;
    };
    m_termsLink = link(u"Terms"_s, Links::legal(website, u"terms"_s));
    m_privacyLink = link(u"Privacy Policy"_s, Links::legal(website, u"privacy"_s));
    row->addWidget(text(u"By continuing you agree to the"_s));
    row->addWidget(m_termsLink);
    row->addWidget(text(u"and"_s));
    row->addWidget(m_privacyLink);
    row->addStretch(1);
    return m_terms;
}

void OnboardingAccountStep::follow() {
    const bool signedIn = m_model.signedIn();
    m_signedInRow->setVisible(signedIn);
    m_signedInLabel->setText(signedInText(m_model.account()));
    const std::optional<QString> &running = m_model.signingIn();
    for (OnboardingSignInButton *button : m_providers) {
        button->setVisible(!signedIn);
        button->setEnabled(!running);
        button->setSpinning(running == button->provider());
    }
    m_message->setText(m_model.accountMessage());
    m_message->setVisible(!m_model.accountMessage().isEmpty());
}
