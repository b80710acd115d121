#include "Tavlo/UI/Pages/Settings/PermissionsCard.h"

#include "Platform/Permissions.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Pages/Settings/PermissionRow.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// under the rows' texts
constexpr int dividerInset = 44;

} // namespace

PermissionsCard::PermissionsCard(SettingsModel &model, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_model(model), m_context(context) {
    m_microphone = new PermissionRow(u"Microphone"_s, QString(), u"Allow"_s, false, m_context.appearance, this);
    m_accessibility = new PermissionRow(u"Accessibility"_s, u"Types and reads text in other apps"_s, u"Turn On"_s,
                                        false, m_context.appearance, this);
    m_keyboard =
        new PermissionRow(u"Keyboard access"_s, QString(), u"Open Settings"_s, false, m_context.appearance, this);
    m_fnKey = new PermissionRow(QString(), QString(), u"Keyboard Settings"_s, true, m_context.appearance, this);
    nameKey();
    connect(m_context.fnKey.notifier(), &KeyName::Notifier::changed, this, &PermissionsCard::nameKey);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (PermissionRow *row : {m_microphone, m_accessibility, m_keyboard, m_fnKey}) {
        if (row != m_microphone)
            column->addWidget(new Divider(dividerInset, this));
        column->addWidget(row);
    }

    Desktop &desktop = m_context.desktop;
    connect(m_microphone, &PermissionRow::actionRequested, this, &PermissionsCard::microphoneAction);
    connect(m_accessibility, &PermissionRow::actionRequested, this, [this] { m_model.requestAccessibility(); });
    connect(m_keyboard, &PermissionRow::actionRequested, this, [this, &desktop] {
        Permissions::requestInputMonitoring(desktop);
        m_model.openSettings(SettingsPane::listenEvents);
    });
    connect(m_fnKey, &PermissionRow::actionRequested, this, [&desktop] { Permissions::openKeyboardSettings(desktop); });

    follow();
    for (auto signal : {&SettingsModel::microphoneChanged, &SettingsModel::accessibilityChanged,
                        &SettingsModel::accessibilityStateChanged, &SettingsModel::unseenApplicationsChanged,
                        &SettingsModel::inputMonitoringChanged, &SettingsModel::globeKeyChanged})
        connect(&m_model, signal, this, &PermissionsCard::follow);
}

void PermissionsCard::microphoneAction() { m_model.requestMicrophone(); }

void PermissionsCard::follow() {
    m_microphone->setOk(m_model.microphone());
    m_accessibility->setOk(m_model.accessibility());
    m_accessibility->setReason(m_model.accessibilityAdvice());
    m_keyboard->setOk(m_model.inputMonitoring());
    m_fnKey->setOk(m_model.globeKey() == Permissions::GlobeKeyAction::doNothing);
    m_fnKey->setDetail(Permissions::fnKeyDetail(m_model.globeKey()));
}

void PermissionsCard::nameKey() {
    const QString &fn = m_context.fnKey.text();
    m_microphone->setDetail(u"Hears you while you hold "_s + fn);
    m_keyboard->setDetail(u"Sees the "_s + fn + u" key"_s);
    m_fnKey->setTitle(fn + u" key"_s);
}
