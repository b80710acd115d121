#include "Tavlo/UI/Pages/Settings/PreferencesCard.h"

#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/Store/UserDefaults.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Controls/QuietButton.h"
#include "Tavlo/UI/Controls/SettingRow.h"
#include "Tavlo/UI/Controls/Switch.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int dividerInset = 14;

// The two controls of a row side by side, the button first.
QWidget *pair(QWidget *button, QWidget *toggle) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    button->setParent(box);
    toggle->setParent(box);
    row->addWidget(button, 0, Qt::AlignVCenter);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return box;
}

// Writes one flag of the settings through the store, which saves only a real change.
void store(AppStore &store, bool AppStore::Settings::*flag, bool on) {
    AppStore::Settings settings = store.settings();
    settings.*flag = on;
    store.setSettings(settings);
}

} // namespace

PreferencesCard::PreferencesCard(SettingsModel &model, AppStore &store, const UiContext &context,
                                 std::function<void()> confirmClear, QWidget *parent)
    : QWidget(parent), m_model(model), m_store(store), m_context(context), m_confirmClear(std::move(confirmClear)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    FrameTicker &ticker = m_context.ticker;

    m_launchAtLogin = new Switch(ticker, u"Launch at login"_s);
    addRow(u"Launch at login"_s, std::nullopt, m_launchAtLogin);
    connect(m_launchAtLogin, &Switch::userToggled, this, [this](bool on) {
        m_model.setLaunchAtLogin(on);
        // back to what is really there, also when the flag did not change
        m_launchAtLogin->setValue(m_model.launchAtLogin());
    });

    m_checkNow = new QuietButton(u"Check Now"_s);
    m_autoUpdate = new Switch(ticker, u"Install updates automatically"_s);
    addRow(u"Install updates automatically"_s, u"Quietly, when Tavlo quits"_s, pair(m_checkNow, m_autoUpdate));
    connect(m_checkNow, &QAbstractButton::clicked, this, [this] {
        if (Updater *updater = m_model.updater())
            updater->checkForUpdates();
    });
    connect(m_autoUpdate, &Switch::userToggled, this, [this](bool on) {
        m_model.setAutoUpdate(on);
        m_autoUpdate->setValue(m_model.autoUpdate());
    });

    m_resetPill = new QuietButton(u"Reset"_s);
    m_resetPill->setLeadingSymbol(u"arrow.counterclockwise"_s);
    addRow(u"Pill position"_s, u"Drag the pill anywhere"_s, m_resetPill);
    // the pill goes back to its default place the next time it is placed
    connect(m_resetPill, &QAbstractButton::clicked, this, [] { UserDefaults().remove(u"pillCenter"_s); });

    m_tray = new Switch(ticker, u"Show in tray"_s);
    addRow(u"Show in tray"_s, trayDetail(true), m_tray);
    connect(m_tray, &Switch::userToggled, this,
            [this](bool on) { ::store(m_store, &AppStore::Settings::showInMenuBar, on); });

    m_sounds = new Switch(ticker, u"Sounds"_s);
    addRow(u"Sounds"_s, std::nullopt, m_sounds);
    connect(m_sounds, &Switch::userToggled, this,
            [this](bool on) { ::store(m_store, &AppStore::Settings::sounds, on); });

    m_clearHistory = new QuietButton(u"Clear…"_s);
    m_keepHistory = new Switch(ticker, u"Keep history"_s);
    addRow(u"Keep history"_s, u"Last %1, on this computer only"_s.arg(AppStore::historyLimit),
           pair(m_clearHistory, m_keepHistory));
    connect(m_clearHistory, &QAbstractButton::clicked, this, [this] { m_confirmClear(); });
    // only whether new items are recorded; the kept ones stay
    connect(m_keepHistory, &Switch::userToggled, this,
            [this](bool on) { ::store(m_store, &AppStore::Settings::keepHistory, on); });

    follow();
    connect(&m_store, &AppStore::settingsChanged, this, &PreferencesCard::follow);
    connect(&m_store, &AppStore::historyChanged, this, &PreferencesCard::follow);
    connect(&m_model, &SettingsModel::launchAtLoginChanged, this, &PreferencesCard::follow);
    connect(&m_model, &SettingsModel::autoUpdateChanged, this, &PreferencesCard::follow);
}

QString PreferencesCard::trayDetail(bool shown) {
    return shown ? u"Off hides the icon; Tavlo keeps running"_s
                 : u"Hidden. Tavlo keeps running; start it again from your applications menu to come back here"_s;
}

SettingRow *PreferencesCard::addRow(const QString &title, const std::optional<QString> &detail, QWidget *control) {
    auto *column = static_cast<QVBoxLayout *>(layout());
    if (!m_rows.isEmpty())
        column->addWidget(new Divider(dividerInset, this));
    auto *row = new SettingRow(title, detail, control, m_context.appearance, this);
    column->addWidget(row);
    m_rows.append(row);
    return row;
}

void PreferencesCard::follow() {
    const AppStore::Settings &settings = m_store.settings();
    m_launchAtLogin->setValue(m_model.launchAtLogin());
    // disabled, not hidden, without an updater
    const bool updates = m_model.updater() != nullptr;
    m_checkNow->setEnabled(updates);
    m_autoUpdate->setEnabled(updates);
    m_autoUpdate->setValue(m_model.autoUpdate());
    m_tray->setValue(settings.showInMenuBar);
    m_rows[3]->setDetail(trayDetail(settings.showInMenuBar));
    m_sounds->setValue(settings.sounds);
    m_clearHistory->setEnabled(!m_store.history().isEmpty());
    m_keepHistory->setValue(settings.keepHistory);
}
