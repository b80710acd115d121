#include "Tavlo/UI/Onboarding/OnboardingPermissionsStep.h"

#include "Base/Detached.h"
#include "Platform/Permissions.h"
#include "Tavlo/Models/SettingsModel.h"
#include "Tavlo/UI/Controls/CardFrame.h"
#include "Tavlo/UI/Controls/Divider.h"
#include "Tavlo/UI/Controls/KeyNameText.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Onboarding/OnboardingHeading.h"
#include "Tavlo/UI/Onboarding/OnboardingPermissionRow.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OnboardingPermissionsStep::OnboardingPermissionsStep(SettingsModel &model, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_model(model), m_context(context) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    auto *heading = new OnboardingHeading(u"Three permissions"_s, u"-"_s, m_context.appearance,
                                          this); // a subtitle, whose text follows the key
    followKeyName(heading->subtitle(), context.fnKey, [](const QString &key) {
        return u"Your desktop may ask you to allow each one. Tavlo only listens while you hold "_s + key + u'.';
    });
    column->addWidget(heading);

    m_card = new CardFrame(this);
    auto *rows = new QVBoxLayout(m_card);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    struct Spec {
        QString title, detail, action;
        bool optional;
    };
    const Spec specs[] = {
        // the texts naming the key are set by nameKey(), the key row's detail by follow()
        {u"Microphone"_s, QString(), u"Allow"_s, false},
        {u"Accessibility"_s, u"Types your words into other apps"_s, u"Turn On"_s, false},
        {u"Keyboard access"_s, QString(), u"Open Settings"_s, false},
        {QString(), QString(), u"Keyboard Settings"_s, true},
    };
    for (const Spec &spec : specs) {
        if (!m_rows.isEmpty())
            rows->addWidget(new Divider(OnboardingPermissionRow::textInset, m_card)); // from under the texts
        auto *row = new OnboardingPermissionRow(spec.title, spec.detail, spec.action, spec.optional,
                                                m_context.appearance, m_card);
        const Row which = Row(m_rows.size());
        connect(row, &OnboardingPermissionRow::actionTriggered, this, [this, which] { perform(which); });
        rows->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(m_card);

    // Only once a settings window really opened: on X11 most of these buttons open nothing.
    m_note =
        softText(u"Allow Tavlo in the settings that opened, then come back here."_s, 12, m_context.appearance, this);
    m_note->setVisible(false);
    column->addWidget(m_note);
    connect(&m_model, &SettingsModel::settingsOpened, this, [this] { m_note->setVisible(true); });
    column->addStretch(1);

    for (auto signal : {&SettingsModel::microphoneChanged, &SettingsModel::accessibilityChanged,
                        &SettingsModel::accessibilityStateChanged, &SettingsModel::unseenApplicationsChanged,
                        &SettingsModel::inputMonitoringChanged, &SettingsModel::globeKeyChanged})
        connect(&m_model, signal, this, &OnboardingPermissionsStep::follow);
    connect(m_context.fnKey.notifier(), &KeyName::Notifier::changed, this, &OnboardingPermissionsStep::nameKey);
    nameKey();
    follow();
}

void OnboardingPermissionsStep::nameKey() {
    const QString &fn = m_context.fnKey.text();
    row(Row::microphone)->detail()->setText(u"Hears you while you hold "_s + fn);
    row(Row::keyboardAccess)->detail()->setText(u"Notices when you hold "_s + fn);
    row(Row::fnKey)->title()->setText(fn + u" key"_s);
}

void OnboardingPermissionsStep::follow() {
    row(Row::microphone)->setSatisfied(m_model.microphone());
    row(Row::accessibility)->setSatisfied(m_model.accessibility());
    row(Row::accessibility)->setReason(m_model.accessibilityAdvice());
    row(Row::keyboardAccess)->setSatisfied(m_model.inputMonitoring());
    row(Row::fnKey)->setSatisfied(m_model.globeKey() == Permissions::GlobeKeyAction::doNothing);
    row(Row::fnKey)->detail()->setText(Permissions::fnKeyDetail(m_model.globeKey()));
}

void OnboardingPermissionsStep::perform(Row which) {
    Desktop &desktop = m_context.desktop;
    switch (which) {
    case Row::microphone:
        startDetached(m_model.requestMicrophone());
        return;
    case Row::accessibility:
        startDetached(m_model.requestAccessibility());
        return;
    case Row::keyboardAccess:
        Permissions::requestInputMonitoring(desktop);
        m_model.openSettings(SettingsPane::listenEvents);
        return;
    case Row::fnKey:
        m_model.openSettings(SettingsPane::keyboard);
        return;
    }
}
