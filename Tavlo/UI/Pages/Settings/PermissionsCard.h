#pragma once

#include "Platform/Permissions.h"
#include "Tavlo/UI/Controls/UiContext.h"

#include <QWidget>

class PermissionRow;
class SettingsModel;

// The Permissions card's content: the microphone, Accessibility and keyboard access that dictation
// needs, and the recommendation that the dictation key is no other program's shortcut, each with
// what the user does to grant or fix it. It
// follows the model (refreshed by the page), never the desktop; only the microphone's request
// refreshes the model itself, once the desktop answered.
class PermissionsCard final : public QWidget {
    Q_OBJECT

public:
    PermissionsCard(SettingsModel &model, const UiContext &context, QWidget *parent = nullptr);

    PermissionRow *microphoneRow() const { return m_microphone; }
    PermissionRow *accessibilityRow() const { return m_accessibility; }
    PermissionRow *keyboardRow() const { return m_keyboard; }
    PermissionRow *fnKeyRow() const { return m_fnKey; }

private:
    void follow();
    // The texts that name the dictation key.
    void nameKey();
    void microphoneAction();

    SettingsModel &m_model;
    UiContext m_context;
    PermissionRow *m_microphone;
    PermissionRow *m_accessibility;
    PermissionRow *m_keyboard;
    PermissionRow *m_fnKey;
};
