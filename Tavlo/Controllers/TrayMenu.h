#pragma once

#include "Base/Clock.h"
#include "Base/Lifetime.h"
#include "Tavlo/Models/StatusMenu.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class Alerts;
class AppStore;
class Desktop;
class DictationController;
class SettingsModel;
class StatusItem;
class TransformController;

// The application's part of the tray: the icon that follows the dictation and the readiness, the
// menu rebuilt each time it opens, and what its items do. The start-up owns one and sets the
// callbacks that reach the windows and the secure-input watch.
class TrayMenu {
public:
    // How long after a click a transform chosen in the menu starts: the menu is gone by then and
    // the application that had the selection has the keyboard back.
    static constexpr Clock::Duration runDelay = Clock::seconds(0.2);

    // Becomes the status item's menu provider.
    TrayMenu(AppStore &store, SettingsModel &settings, DictationController &dictation, TransformController &transforms,
             StatusItem &statusItem, Alerts &alerts, Desktop &desktop, Clock &clock);
    ~TrayMenu();
    TrayMenu(const TrayMenu &) = delete;
    TrayMenu &operator=(const TrayMenu &) = delete;

    // Set once by the start-up.
    std::function<void()> openHome = [] {};
    std::function<void()> openSettings = [] {};
    std::function<void()> openAbout = [] {};
    std::function<void()> explainSecureInput = [] {};
    // The application whose keyboard grab blocks the shortcuts; none while none does.
    std::function<std::optional<QString>()> secureInputBlocker = [] { return std::optional<QString>(); };
    // Brings the application to the front before an alert.
    std::function<void()> activate = [] {};
    std::function<void()> quit = [] {};
    // The updater's check; none in a build without an updater (the item stays, disabled).
    std::function<void()> checkForUpdates;
    // The support address (the build's, at first); none leaves out "Contact Support…".
    std::optional<QString> supportEmail;
    // What the texts call the key that starts a dictation.
    QString fnKey = QStringLiteral("fn");

    // Sets the tray's picture for the current phase and readiness; reads the readiness as last
    // refreshed.
    void updateIcon();
    // Shows or hides the tray icon as the settings say, logging a change.
    void syncVisibility();
    // Refreshes the readiness, then the menu's items for this moment.
    QList<StatusMenu::Item> rebuild();

    // The menu's actions.
    void runTransform(const QString &id);
    void showChanges();
    void copyLast();
    void hideMenuBarIcon();
    void contactSupport();

private:
    StatusMenu::Actions actions();
    // `action` on this object, doing nothing once it is gone.
    std::function<void()> bound(void (TrayMenu::*action)());

    AppStore &m_store;
    SettingsModel &m_settings;
    DictationController &m_dictation;
    TransformController &m_transforms;
    StatusItem &m_statusItem;
    Alerts &m_alerts;
    Desktop &m_desktop;
    Clock &m_clock;
    Lifetime m_lifetime;
};
