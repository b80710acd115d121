#include "Tavlo/Controllers/TrayMenu.h"

#include "Platform/Desktop.h"
#include "Platform/TextInserter.h"
#include "Tavlo/Controllers/DictationController.h"
#include "Tavlo/Controllers/TransformController.h"
#include "Tavlo/Models/Alerts.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/Models/StatusItem.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/System/Links.h"
#include "Tavlo/System/Log.h"

using namespace Qt::StringLiterals;

TrayMenu::TrayMenu(AppStore &store, SettingsModel &settings, DictationController &dictation,
                   TransformController &transforms, StatusItem &statusItem, Alerts &alerts, Desktop &desktop,
                   Clock &clock)
    : m_store(store), m_settings(settings), m_dictation(dictation), m_transforms(transforms), m_statusItem(statusItem),
      m_alerts(alerts), m_desktop(desktop), m_clock(clock) {
    supportEmail = Links::supportEmail();
    // The tray may ask after this object is gone (its menu outlives the start-up's teardown).
    m_statusItem.setMenuProvider(
        [this, watch = m_lifetime.watch()] { return watch ? rebuild() : QList<StatusMenu::Item>(); });
}

TrayMenu::~TrayMenu() { m_lifetime.end(); }

void TrayMenu::updateIcon() {
    m_statusItem.setIcon(
        StatusMenu::icon(m_dictation.phase(), m_settings.ready(), m_dictation.fn().isRunning(), secureInputBlocker()));
}

void TrayMenu::syncVisibility() {
    const bool shown = m_store.settings().showInMenuBar;
    if (m_statusItem.isVisible() == shown)
        return;
    m_statusItem.setVisible(shown);
    Log::write(shown ? u"menu bar icon shown"_s : u"menu bar icon hidden"_s);
}

QList<StatusMenu::Item> TrayMenu::rebuild() {
    m_settings.refresh();
    const AppStore::Settings &settings = m_store.settings();
    StatusMenu::State state;
    state.phase = m_dictation.phase();
    state.ready = m_settings.ready();
    state.fnRunning = m_dictation.fn().isRunning();
    state.blocker = secureInputBlocker();
    state.transformsEnabled = settings.transformsEnabled;
    state.transforms = settings.transforms;
    state.hasLastChange = m_store.lastChange().has_value();
    state.lastDictation = m_store.lastDictation();
    state.hasSupport = Links::supportFor(supportEmail).has_value();
    state.hasUpdater = bool(checkForUpdates);
    state.fnKey = fnKey;
    return StatusMenu::build(state, actions());
}

void TrayMenu::runTransform(const QString &id) {
    m_clock.schedule(runDelay, [this, id, watch = m_lifetime.watch()] {
        if (watch)
            m_transforms.run(id);
    });
}

void TrayMenu::showChanges() { m_transforms.toggleChanges(); }

void TrayMenu::copyLast() {
    if (const std::optional<QString> text = m_store.lastDictation())
        TextInserter::copy(m_desktop.pasteboard(), *text);
}

void TrayMenu::hideMenuBarIcon() {
    activate();
    const Alert alert{
        u"Hide Tavlo's tray icon?"_s,
        u"Tavlo keeps running: hold %1 to dictate and use your shortcuts as usual. To show the icon again, "
        u"start Tavlo again from your applications menu, then turn on Settings → Show in tray."_s.arg(fnKey),
        {u"Hide Icon"_s, u"Cancel"_s},
    };
    const Lifetime::Watch watch = m_lifetime.watch();
    const std::optional<int> choice = m_alerts.run(alert);
    // The alert runs its own event loop: anything may have gone meanwhile.
    if (!watch || choice != 0)
        return;
    AppStore::Settings settings = m_store.settings();
    settings.showInMenuBar = false;
    m_store.setSettings(settings);
}

void TrayMenu::contactSupport() {
    if (const std::optional<QUrl> url = Links::supportFor(supportEmail))
        m_desktop.workspace().openURL(*url);
}

std::function<void()> TrayMenu::bound(void (TrayMenu::*action)()) {
    return [this, action, watch = m_lifetime.watch()] {
        if (watch)
            (this->*action)();
    };
}

StatusMenu::Actions TrayMenu::actions() {
    const Lifetime::Watch watch = m_lifetime.watch();
    // The start-up's callbacks are looked up when chosen, so a later change reaches the menu too.
    const auto callback = [this, watch](std::function<void()> TrayMenu::*member) {
        return [this, watch, member] {
            if (watch && this->*member)
                (this->*member)();
        };
    };
    StatusMenu::Actions actions;
    actions.runTransform = [this, watch](const QString &id) {
        if (watch)
            runTransform(id);
    };
    actions.showChanges = bound(&TrayMenu::showChanges);
    actions.openHome = callback(&TrayMenu::openHome);
    actions.openSettings = callback(&TrayMenu::openSettings);
    actions.copyLast = bound(&TrayMenu::copyLast);
    actions.hideMenuBarIcon = bound(&TrayMenu::hideMenuBarIcon);
    actions.contactSupport = bound(&TrayMenu::contactSupport);
    actions.explainSecureInput = callback(&TrayMenu::explainSecureInput);
    actions.checkForUpdates = callback(&TrayMenu::checkForUpdates);
    actions.about = callback(&TrayMenu::openAbout);
    actions.quit = callback(&TrayMenu::quit);
    return actions;
}
