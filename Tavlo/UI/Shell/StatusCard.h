#pragma once

#include "Tavlo/Models/KeyName.h"

#include <QAbstractButton>
#include <QColor>

class PlainLabel;
class SettingsModel;

// The card at the foot of the sidebar that says whether dictation is ready: a dot, green when it
// is and orange when setup is missing, beside a title over a hint. It follows the model's
// readiness in place. A click while setup is missing asks for the Settings page; while ready it
// does nothing.
class StatusCard final : public QAbstractButton {
    Q_OBJECT

public:
    // `fnKey` names the key that stands in for fn ("Hold <key> to dictate").
    StatusCard(SettingsModel &settings, const KeyName &fnKey, QWidget *parent = nullptr);

    PlainLabel *titleLabel() const { return m_title; }
    PlainLabel *hintLabel() const { return m_hint; }
    QColor dotColour() const;
    // Where the dot is drawn, in the card's coordinates.
    QRect dotRect() const;

signals:
    void openSettings();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Dot;

    void showReadiness();
    void applyColours();

    SettingsModel &m_settings;
    KeyName m_fnKey;
    Dot *m_dot;
    PlainLabel *m_title;
    PlainLabel *m_hint;
};
