#pragma once

#include "Tavlo/UI/Controls/UiContext.h"

#include <QList>
#include <QWidget>

class CardFrame;
class OnboardingPermissionRow;
class PlainLabel;
class SettingsModel;

// The welcome's permissions step: a card of the three permissions and the fn key's advice, each
// row with the action that asks for it. Rows follow the model in place; the view's refresh picks
// up what the user allows in the desktop's settings.
class OnboardingPermissionsStep final : public QWidget {
    Q_OBJECT

public:
    enum class Row { microphone, accessibility, keyboardAccess, fnKey };

    OnboardingPermissionsStep(SettingsModel &model, const UiContext &context, QWidget *parent = nullptr);

    OnboardingPermissionRow *row(Row which) const { return m_rows[int(which)]; }
    CardFrame *card() const { return m_card; }
    // "Allow Tavlo in the settings that opened ...", shown once a settings window opened.
    PlainLabel *note() const { return m_note; }

private:
    void follow();
    // The rows' texts that name the dictation key.
    void nameKey();
    void perform(Row which);

    SettingsModel &m_model;
    UiContext m_context;
    CardFrame *m_card;
    QList<OnboardingPermissionRow *> m_rows;
    PlainLabel *m_note;
};
