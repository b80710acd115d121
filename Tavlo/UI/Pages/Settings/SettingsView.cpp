#include "Tavlo/UI/Pages/Settings/SettingsView.h"

#include "Base/Detached.h"
#include "Platform/Desktop.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/System/Links.h"
#include "Tavlo/System/Log.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Settings/AccountCard.h"
#include "Tavlo/UI/Pages/Settings/LanguageCard.h"
#include "Tavlo/UI/Pages/Settings/PermissionsCard.h"
#include "Tavlo/UI/Pages/Settings/PreferencesCard.h"
#include "Tavlo/UI/Pages/Settings/ShortcutsCard.h"
#include "Tavlo/UI/Shell/Dialogs.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QShowEvent>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

constexpr int groupSpacing = 26;
constexpr int titleToCard = 8;

// The slot holds the card's content edge to edge; each content brings its own padding.
template <typename Content> Content *fill(CardFrame *slot, Content *content) {
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    content->setParent(slot);
    layout->addWidget(content);
    return content;
}

} // namespace

SettingsView::Links SettingsView::Links::fromBuild() { return {::Links::website(), ::Links::support()}; }

SettingsView::SettingsView(SettingsModel &model, AppStore &store, const UiContext &context, QWidget *parent)
    : SettingsView(model, store, context, Links::fromBuild(), parent) {}

SettingsView::SettingsView(SettingsModel &model, AppStore &store, const UiContext &context, Links links,
                           QWidget *parent)
    : PageFrame(context.appearance, parent), m_model(model), m_store(store), m_context(context),
      m_links(std::move(links)) {
    column()->setSpacing(groupSpacing);

    auto *title = new PlainLabel(u"Settings"_s);
    title->setWordWrap(false);
    title->setFont(Theme::serif(30));
    addWidget(title);

    const auto slot = [this](const QString &name, const QString &symbol) {
        auto *card = new CardFrame;
        addWidget(group(name, symbol, card, m_context.appearance));
        return card;
    };
    m_account = slot(u"Account"_s, u"person.crop.circle"_s);
    m_permissions = slot(u"Permissions"_s, u"lock.shield"_s);
    m_language = slot(u"Another language"_s, u"globe"_s);
    m_preferences = slot(u"Preferences"_s, u"gearshape"_s);
    m_shortcuts = slot(u"Shortcuts"_s, u"keyboard"_s);

    m_accountCard = fill(m_account, new AccountCard(m_model, m_context, [this] { confirmDeleteAccount(); }));
    m_permissionsCard = fill(m_permissions, new PermissionsCard(m_model, m_context));
    m_languageCard = fill(m_language, new LanguageCard(m_store, languageDraft, m_context.appearance));
    m_preferencesCard =
        fill(m_preferences, new PreferencesCard(m_model, m_store, m_context, [this] { confirmClearHistory(); }));
    m_shortcutsCard = fill(m_shortcuts, new ShortcutsCard(m_store, m_context));

    m_footer = makeFooter();
    addWidget(m_footer);

    applyColours();
    connect(&m_context.appearance, &Appearance::changed, this, &SettingsView::applyColours);
}

SettingsView::~SettingsView() { m_lifetime.end(); }

std::function<QWidget *()> SettingsView::factory(SettingsModel &model, AppStore &store, const UiContext &context) {
    return [&model, &store, context] { return new SettingsView(model, store, context); };
}

QWidget *SettingsView::group(const QString &title, const QString &symbol, QWidget *content, Appearance &appearance) {
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(titleToCard);
    auto *heading = new QHBoxLayout;
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(8);
    auto *mark = new SymbolLabel(symbol, 18, 22, Theme::color(Theme::Role::ink), box);
    // drawn in ink of the appearance of the moment
    QObject::connect(&appearance, &Appearance::changed, mark,
                     [mark] { mark->setColour(Theme::color(Theme::Role::ink)); });
    heading->addWidget(mark, 0, Qt::AlignVCenter);
    auto *label = new PlainLabel(title, box);
    label->setWordWrap(false);
    label->setFont(Theme::serif(20));
    heading->addWidget(label, 0, Qt::AlignVCenter);
    heading->addStretch(1);
    layout->addLayout(heading);
    content->setParent(box);
    layout->addWidget(content);
    return box;
}

QWidget *SettingsView::makeFooter() {
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    // The version as soft text; a build without one shows the name and its blank alone.
    auto *version = new PlainLabel(u"Tavlo "_s + QCoreApplication::applicationVersion(), footer);
    version->setWordWrap(false);
    version->setFont(Theme::font(12));
    m_softTexts.append(version);
    row->addWidget(version, 0, Qt::AlignVCenter);
    const auto add = [&](const QString &text, std::function<void()> action) {
        auto *button = new QuietButton(text, footer);
        button->setFont(Theme::font(12));
        connect(button, &QAbstractButton::clicked, this, std::move(action));
        row->addWidget(button, 0, Qt::AlignVCenter);
    };
    Workspace &workspace = m_context.desktop.workspace();
    if (const std::optional<QUrl> website = m_links.website) {
        add(u"Privacy"_s, [&workspace, url = ::Links::legal(*website, u"privacy"_s)] { workspace.openURL(url); });
        add(u"Terms"_s, [&workspace, url = ::Links::legal(*website, u"terms"_s)] { workspace.openURL(url); });
    }
    if (const std::optional<QUrl> support = m_links.support)
        add(u"Contact Support"_s, [&workspace, url = *support] { workspace.openURL(url); });
    row->addStretch(1);
    // No existence check: the file manager says so if the folder is missing.
    add(u"Open Log Folder"_s, [&workspace] { workspace.openURL(QUrl::fromLocalFile(Log::folderPath())); });
    return footer;
}

QStringList SettingsView::footerItems() const {
    QStringList out;
    const QLayout *row = m_footer->layout();
    for (int i = 0; i < row->count(); ++i) {
        QLayoutItem *item = row->itemAt(i);
        if (auto *button = qobject_cast<QuietButton *>(item->widget()))
            out.append(button->text());
        else if (auto *label = qobject_cast<PlainLabel *>(item->widget()))
            out.append(label->text());
        else if (item->spacerItem())
            out.append(QString());
    }
    return out;
}

QuietButton *SettingsView::footerButton(const QString &text) const {
    for (QuietButton *button : m_footer->findChildren<QuietButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

void SettingsView::confirmClearHistory() {
    if (m_confirmingClear)
        return;
    m_confirmingClear = true;
    m_context.dialogs.confirm({u"Delete all history?"_s, std::nullopt, u"Delete All"_s, true},
                              [this, watch = m_lifetime.watch()](bool accepted) {
                                  if (!watch)
                                      return;
                                  m_confirmingClear = false;
                                  if (accepted)
                                      m_store.clearHistory();
                              });
}

void SettingsView::confirmDeleteAccount() {
    if (m_confirmingDelete)
        return;
    m_confirmingDelete = true;
    m_context.dialogs.confirm(
        {u"Delete your Tavlo account?"_s,
         u"Your account and its usage counts are removed from Tavlo's server. History on this computer stays."_s,
         u"Delete Account"_s, true},
        [this, watch = m_lifetime.watch()](bool accepted) {
            if (!watch)
                return;
            m_confirmingDelete = false;
            // The model outlives the page and reports through its own state.
            if (accepted)
                startDetached(m_model.deleteAccount());
        });
}

// No timer asks again and again (a still page costs nothing): the model follows the accessibility
// bus and the sign-in by itself; the rest, which the desktop doesn't announce (a microphone
// plugged in, a key freed by another program), is read when the page shows and whenever the user
// comes back to its window.
void SettingsView::showEvent(QShowEvent *event) {
    PageFrame::showEvent(event);
    if (event->spontaneous())
        return;
    m_model.refresh();
    // Not awaited: the model reports through its state, and the page may be gone first.
    startDetached(m_model.loadAccount());
}

void SettingsView::changeEvent(QEvent *event) {
    PageFrame::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isVisible() && isActiveWindow())
        m_model.refresh();
}

void SettingsView::applyColours() {
    const QColor soft = Theme::color(Theme::Role::soft);
    for (QWidget *widget : std::as_const(m_softTexts))
        setTextColour(widget, soft);
}
