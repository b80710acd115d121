#pragma once

#include "Tavlo/UI/Controls/PageFrame.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QList>

#include <functional>

class AppStore;
class CardFrame;
class Navigation;
class SettingsModel;
class HintPill;
class HistorySection;
class PlainLabel;
class StatTile;
class SymbolLabel;

// The Home page: the greeting and the two gesture reminders, a banner while setup is unfinished,
// four counters from the stored history, and the history itself. It follows the store in place
// (greeting and counters on each history change, the Polish reminder on each settings change);
// nothing on it is rebuilt.
class HomeView final : public PageFrame {
    Q_OBJECT

public:
    HomeView(AppStore &store, bool ready, std::function<void()> openSettings, const UiContext &context,
             QWidget *parent = nullptr);
    ~HomeView() override;

    // The main view's factory of the page: ready from the settings model and following it, the
    // banner's button going to the Settings section.
    static std::function<QWidget *()> factory(AppStore &store, SettingsModel &settings, Navigation &navigation,
                                              const UiContext &context);

    // Shows the setup banner while not ready.
    void setReady(bool ready);
    bool isReady() const { return m_ready; }

    // The page's sections, top to bottom.
    QWidget *header() const { return m_header; }
    CardFrame *banner() const { return m_banner; }
    QWidget *tiles() const { return m_tiles; }
    HistorySection *history() const { return m_history; }

    PlainLabel *greeting() const { return m_greeting; }
    HintPill *dictatePill() const { return m_dictate; }
    HintPill *polishPill() const { return m_polish; }
    // In order: words this week, words dictated, dictations, transforms.
    const QList<StatTile *> &statTiles() const { return m_statTiles; }

private:
    void historyChanged();
    void settingsChanged();
    void applyColours();

    AppStore &m_store;
    UiContext m_context;
    std::function<void()> m_openSettings;
    bool m_ready;

    QWidget *m_header;
    PlainLabel *m_greeting;
    HintPill *m_dictate;
    HintPill *m_polish;
    CardFrame *m_banner;
    SymbolLabel *m_bannerSymbol;
    QWidget *m_tiles;
    QList<StatTile *> m_statTiles;
    HistorySection *m_history;
};
