#include "Tavlo/UI/Pages/Settings/AccountCard.h"

#include "Base/Detached.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/MenuButton.h"
#include "Tavlo/UI/Controls/PanelDisc.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Spinner.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Settings/AccountModel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QMenu>

using namespace Qt::StringLiterals;

namespace {

constexpr int inset = 16;
constexpr int spacing = 12;
constexpr int buttonSpacing = 10;
constexpr int spinnerSide = 13;
constexpr int avatarSide = 36;

} // namespace

AccountCard::AccountCard(SettingsModel &model, const UiContext &context, std::function<void()> confirmDelete,
                         QWidget *parent)
    : QWidget(parent), m_model(model), m_context(context), m_confirmDelete(std::move(confirmDelete)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(spacing);
    m_signedIn = makeSignedIn();
    m_signedOut = makeSignedOut();
    m_notConfigured = makeNotConfigured();
    // server text: plain, wrapped over as many lines as it needs
    m_message = new PlainLabel(QString(), this);
    m_message->setFont(Theme::font(12));
    m_message->setWordWrap(true);
    for (QWidget *part : {m_signedIn, m_signedOut, m_notConfigured, static_cast<QWidget *>(m_message)})
        column->addWidget(part);
    // the address the user set and we did not take: said whichever server is used instead
    if (const std::optional<QString> &refusal = m_model.service().addressRefusal()) {
        m_refusal = new PlainLabel(
            u"The server address in Tavlo's settings (apiURL) was refused: "_s + *refusal +
                (m_model.service().isConfigured() ? u". The build's own server is used instead."_s : u"."_s),
            this);
        m_refusal->setFont(Theme::font(12));
        m_refusal->setWordWrap(true);
        column->addWidget(m_refusal);
    }

    applyColours();
    follow();
    connect(&m_context.appearance, &Appearance::changed, this, &AccountCard::applyColours);
    for (auto signal : {&SettingsModel::signedInChanged, &SettingsModel::accountChanged,
                        &SettingsModel::signingInChanged, &SettingsModel::accountMessageChanged})
        connect(&m_model, signal, this, &AccountCard::follow);
}

QWidget *AccountCard::makeSignedIn() {
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    m_avatar = new PanelDisc(avatarSide, box);
    row->addWidget(m_avatar, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    m_name = new PlainLabel(QString(), box);
    m_name->setFont(Theme::font(13, QFont::DemiBold));
    m_secondLine = new PlainLabel(QString(), box);
    m_secondLine->setFont(Theme::font(12));
    for (PlainLabel *label : {m_name, m_secondLine}) {
        // a long name or address is cut, never widening the page
        label->setWordWrap(true);
        label->setMaximumLines(1);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);

    m_menu = new MenuButton(u"ellipsis"_s, 13, Theme::Role::ink, box);
    m_menu->setFixedSize(24, 24);
    m_menu->setToolTip(u"Account"_s);
    QMenu *menu = m_menu->popupMenu();
    connect(menu->addAction(u"Sign Out"_s), &QAction::triggered, this, [this] { m_model.signOut(); });
    menu->addSeparator();
    connect(menu->addAction(u"Delete Account…"_s), &QAction::triggered, this, [this] { m_confirmDelete(); });
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    return box;
}

QWidget *AccountCard::makeSignedOut() {
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    auto *prompt = new PlainLabel(u"Sign in to start dictating."_s, box);
    prompt->setFont(Theme::font(13));
    column->addWidget(prompt);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(buttonSpacing);
    const struct {
        QString title, symbol, provider;
    } buttons[] = {
        {u"Continue with Apple"_s, u"apple.logo"_s, SettingsModel::apple},
        {u"Continue with Google"_s, u"g.circle.fill"_s, SettingsModel::google},
        {u"Local test account"_s, u"hammer"_s, SettingsModel::dev},
    };
    for (const auto &spec : buttons) {
        auto *button = new InkButton(spec.title, box);
        button->setSymbol(spec.symbol);
        connect(button, &QAbstractButton::clicked, this, [this, provider = spec.provider] {
            // one sign-in at a time, whatever the buttons show
            if (!m_model.signingIn())
                startDetached(m_model.signIn(provider));
        });
        row->addWidget(button, 0, Qt::AlignVCenter);
        button->installEventFilter(this);
        m_buttons.append({spec.provider, button});
    }
    row->addStretch(1);
    column->addLayout(row);
    m_spinner = new Spinner(m_context.ticker, box);
    m_spinner->hide();
    return box;
}

QWidget *AccountCard::makeNotConfigured() {
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolLabel(u"exclamationmark.triangle"_s, 12, 14, Theme::color(Theme::Role::soft), box), 0,
                   Qt::AlignTop);
    m_warning =
        new PlainLabel(u"This build has no server address. Signing in needs a Tavlo build that comes with one."_s, box);
    m_warning->setFont(Theme::font(12));
    m_warning->setWordWrap(true);
    row->addWidget(m_warning, 1);
    return box;
}

AccountCard::State AccountCard::state() const {
    if (m_model.signedIn())
        return State::signedIn;
    return m_model.service().isConfigured() ? State::signedOut : State::notConfigured;
}

InkButton *AccountCard::signInButton(const QString &provider) const {
    for (const auto &[name, button] : m_buttons)
        if (name == provider)
            return button;
    return nullptr;
}

QString AccountCard::avatarLetter() const { return m_avatar->symbol().isEmpty() ? m_avatar->letter() : QString(); }

QString AccountCard::avatarSymbol() const { return m_avatar->symbol(); }

void AccountCard::follow() {
    const State now = state();
    m_signedIn->setVisible(now == State::signedIn);
    m_signedOut->setVisible(now == State::signedOut);
    m_notConfigured->setVisible(now == State::notConfigured);

    const TavloService::Account account = m_model.account().value_or(TavloService::Account{});
    m_avatar->set(AccountModel::avatarLetter(account), AccountModel::avatarSymbol(account).value_or(QString()));
    m_name->setText(AccountModel::displayName(account));
    const std::optional<QString> second = AccountModel::secondLine(account);
    m_secondLine->setText(second.value_or(QString()));
    m_secondLine->setVisible(second.has_value());

    const std::optional<QString> &signingIn = m_model.signingIn();
    InkButton *busy = nullptr;
    for (const auto &[provider, button] : std::as_const(m_buttons)) {
        button->setVisible(provider != SettingsModel::dev || m_model.isLocalServer());
        button->setEnabled(!signingIn);
        const bool mine = signingIn == provider;
        button->setSymbolHidden(mine);
        if (mine)
            busy = button;
    }
    if (busy && !busy->isHidden()) {
        if (m_spinner->parentWidget() != busy)
            m_spinner->setParent(busy);
        placeSpinner();
        m_spinner->show();
    } else {
        m_spinner->hide();
    }

    m_message->setText(m_model.accountMessage());
    m_message->setVisible(!m_model.accountMessage().isEmpty());
}

void AccountCard::placeSpinner() {
    QWidget *owner = m_spinner->parentWidget();
    if (owner == m_signedOut)
        return;
    auto *button = static_cast<InkButton *>(owner);
    m_spinner->setFixedSize(spinnerSide, spinnerSide);
    m_spinner->move(button->symbolRect().topLeft());
}

bool AccountCard::eventFilter(QObject *watched, QEvent *event) {
    // the symbol's place moves with the button's width
    if (event->type() == QEvent::Resize && watched == m_spinner->parentWidget())
        placeSpinner();
    return QWidget::eventFilter(watched, event);
}

void AccountCard::applyColours() {
    const QColor soft = Theme::color(Theme::Role::soft);
    for (QWidget *widget : {m_secondLine, m_warning, m_message})
        setTextColour(widget, soft);
    if (m_refusal)
        setTextColour(m_refusal, soft);
}
