#pragma once

#include "Tavlo/UI/Controls/UiContext.h"

#include <QWidget>

#include <functional>

class AppStore;
class QuietButton;
class SettingRow;
class SettingsModel;
class Switch;

// The Preferences card: launch at login, automatic updates, the pill's position, the tray icon,
// sounds and history. Every control writes straight through to the store or the model and
// follows them in place.
class PreferencesCard final : public QWidget {
    Q_OBJECT

public:
    // `confirmClear` asks before the history is deleted (the page's confirmation).
    PreferencesCard(SettingsModel &model, AppStore &store, const UiContext &context, std::function<void()> confirmClear,
                    QWidget *parent = nullptr);

    // The rows top to bottom: launch at login, updates, pill, tray, sounds, history.
    QList<SettingRow *> rows() const { return m_rows; }
    Switch *launchAtLoginSwitch() const { return m_launchAtLogin; }
    QuietButton *checkNowButton() const { return m_checkNow; }
    Switch *autoUpdateSwitch() const { return m_autoUpdate; }
    QuietButton *resetPillButton() const { return m_resetPill; }
    Switch *traySwitch() const { return m_tray; }
    Switch *soundsSwitch() const { return m_sounds; }
    QuietButton *clearHistoryButton() const { return m_clearHistory; }
    Switch *keepHistorySwitch() const { return m_keepHistory; }

    // The tray row's detail for the switch's state.
    static QString trayDetail(bool shown);

private:
    void follow();
    SettingRow *addRow(const QString &title, const std::optional<QString> &detail, QWidget *control);

    SettingsModel &m_model;
    AppStore &m_store;
    UiContext m_context;
    std::function<void()> m_confirmClear;
    QList<SettingRow *> m_rows;

    Switch *m_launchAtLogin;
    QuietButton *m_checkNow;
    Switch *m_autoUpdate;
    QuietButton *m_resetPill;
    Switch *m_tray;
    Switch *m_sounds;
    QuietButton *m_clearHistory;
    Switch *m_keepHistory;
};
