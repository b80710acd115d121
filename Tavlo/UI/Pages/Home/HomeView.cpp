#include "Tavlo/UI/Pages/Home/HomeView.h"

#include "Tavlo/Models/Navigation.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Pages/Home/HintPill.h"
#include "Tavlo/UI/Pages/Home/HistorySection.h"
#include "Tavlo/UI/Pages/Home/HomeModel.h"
#include "Tavlo/UI/Pages/Home/StatTile.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int sectionSpacing = 24;
constexpr int bannerSpacing = 8;

} // namespace

HomeView::HomeView(AppStore &store, bool ready, std::function<void()> openSettings, const UiContext &context,
                   QWidget *parent)
    : PageFrame(context.appearance, parent), m_store(store), m_context(context),
      m_openSettings(std::move(openSettings)), m_ready(ready) {
    // One column of its own, so a hidden banner leaves no gap.
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(0, 0, 0, 0);
    sections->setSpacing(sectionSpacing);

    // The header: the greeting, and the two gestures the product is used by.
    m_header = new QWidget(body);
    auto *headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(6);
    m_greeting = new PlainLabel(QString(), m_header);
    m_greeting->setWordWrap(false);
    m_greeting->setFont(Theme::serif(32));
    headerColumn->addWidget(m_greeting);
    auto *hints = new QHBoxLayout;
    hints->setContentsMargins(0, 0, 0, 0);
    hints->setSpacing(10);
    // The key that plays fn here, built on the spot: no key code, no modifiers.
    m_dictate =
        new HintPill(u"mic"_s, u"Dictate"_s, Shortcut{0, 0, m_context.fnKey.text()}, m_context.appearance, m_header);
    connect(m_context.fnKey.notifier(), &KeyName::Notifier::changed, m_dictate, [this] {
        m_dictate->setShortcut(Shortcut{0, 0, m_context.fnKey.text()});
    });
    m_polish = new HintPill(u"wand.and.stars"_s, u"Polish"_s, HomeModel::polishShortcut(m_store), m_context.appearance,
                            m_header);
    hints->addWidget(m_dictate, 0, Qt::AlignVCenter);
    hints->addWidget(m_polish, 0, Qt::AlignVCenter);
    hints->addStretch(1);
    headerColumn->addLayout(hints);
    sections->addWidget(m_header);

    // The banner, only while setup is unfinished.
    m_banner = new CardFrame(body);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 14, 14, 14);
    bannerRow->setSpacing(bannerSpacing);
    m_bannerSymbol = new SymbolLabel(u"exclamationmark.triangle.fill"_s, 13, 15, Theme::orange(), m_banner);
    auto *bannerText = new PlainLabel(u"Setup isn't finished"_s, m_banner);
    bannerText->setWordWrap(false);
    bannerText->setFont(Theme::font(13));
    auto *openButton = new InkButton(u"Open Settings"_s, m_banner);
    connect(openButton, &QAbstractButton::clicked, this, [this] { m_openSettings(); });
    bannerRow->addWidget(m_bannerSymbol, 0, Qt::AlignVCenter);
    bannerRow->addWidget(bannerText, 0, Qt::AlignVCenter);
    bannerRow->addStretch(1);
    bannerRow->addWidget(openButton, 0, Qt::AlignVCenter);
    m_banner->setVisible(!m_ready);
    sections->addWidget(m_banner);

    // The counters, four equal shares of the row.
    m_tiles = new QWidget(body);
    auto *tileRow = new QHBoxLayout(m_tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(14);
    const std::pair<QString, QString> tiles[] = {
        {u"calendar"_s, u"words this week"_s},
        {u"text.word.spacing"_s, u"words dictated"_s},
        {u"mic"_s, u"dictations"_s},
        {u"wand.and.stars"_s, u"transforms"_s},
    };
    for (const auto &[symbol, label] : tiles) {
        auto *tile = new StatTile(symbol, label, m_context.appearance, m_tiles);
        tileRow->addWidget(tile, 1);
        m_statTiles.append(tile);
    }
    sections->addWidget(m_tiles);

    m_history = new HistorySection(m_store, m_context, body);
    sections->addWidget(m_history);
    addWidget(body);

    historyChanged();
    connect(&m_store, &AppStore::historyChanged, this, &HomeView::historyChanged);
    connect(&m_store, &AppStore::settingsChanged, this, &HomeView::settingsChanged);
    connect(&m_context.appearance, &Appearance::changed, this, &HomeView::applyColours);
}

HomeView::~HomeView() = default;

std::function<QWidget *()> HomeView::factory(AppStore &store, SettingsModel &settings, Navigation &navigation,
                                             const UiContext &context) {
    return [&store, &settings, &navigation, context] {
        auto *home = new HomeView(
            store, settings.ready(), [&navigation] { navigation.setSection(Navigation::Section::settings); }, context);
        connect(&settings, &SettingsModel::readyChanged, home, [home, &settings] { home->setReady(settings.ready()); });
        return home;
    };
}

void HomeView::setReady(bool ready) {
    if (ready == m_ready)
        return;
    m_ready = ready;
    m_banner->setVisible(!ready);
}

void HomeView::historyChanged() {
    const QDateTime now = m_context.clock.wallNow();
    m_greeting->setText(HomeModel::greeting(now.toLocalTime().time().hour()));
    const HomeModel::HomeStats stats = HomeModel::HomeStats::compute(m_store.history(), now);
    const qsizetype values[] = {stats.wordsThisWeek, stats.wordsDictated, stats.dictations, stats.transforms};
    for (qsizetype i = 0; i < m_statTiles.size(); ++i)
        m_statTiles[i]->setValue(values[i]);
}

void HomeView::settingsChanged() { m_polish->setShortcut(HomeModel::polishShortcut(m_store)); }

void HomeView::applyColours() { m_bannerSymbol->setColour(Theme::orange()); }
