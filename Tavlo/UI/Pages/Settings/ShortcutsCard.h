#pragma once

#include "Tavlo/Models/KeyName.h"
#include "Tavlo/UI/Controls/KeyedRows.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class AppStore;
class Appearance;
class DictationKeyRecorder;
class DictationKeySetting;
class KeyCaps;
class Notifications;
class QLabel;
class QVBoxLayout;
class SettingRow;
struct UiContext;

// The Shortcuts card: the keys that drive dictation, one row per transform that has a shortcut
// (in list order, whether transforms are on or not), and the key that shows the last change.
// Only the dictation key can be changed here (when a setting is given: on the X11 desktop); the
// transform rows are kept by transform id as the list changes.
class ShortcutsCard final : public QWidget {
    Q_OBJECT

public:
    // The context's `fnKey` names the key that stands in for fn; the caps follow it. With its
    // `dictationKey` the Dictate row records the key; without, it only shows it.
    ShortcutsCard(AppStore &store, const UiContext &context, QWidget *parent = nullptr);
    ~ShortcutsCard() override;

    // Each row's title with its caps' texts, top to bottom.
    struct Line {
        QString title;
        QStringList caps;
        bool operator==(const Line &) const = default;
    };
    QList<Line> lines() const;
    // The row of a transform; none when it isn't listed.
    SettingRow *transformRow(const QString &id) const;
    // The Dictate row's recorder; none without a setting.
    DictationKeyRecorder *dictationKeyRecorder() const { return m_recorder; }
    // The line under the Dictate row (a refusal, or the override note); none while hidden.
    std::optional<QString> dictationKeyLine() const;

private:
    class Entry;

    void follow();
    QWidget *makeDictate(DictationKeySetting *dictationKey, Notifications &notifications);
    void showDictationKeyLine();
    QWidget *makeEntry(const QString &id);

    AppStore &m_store;
    Appearance &m_appearance;
    KeyName m_fnKey;
    QList<KeyCaps *> m_fnCaps; // the Dictate and Hands-free rows' caps
    DictationKeyRecorder *m_recorder = nullptr;
    QLabel *m_dictationKeyLine = nullptr;
    QVBoxLayout *m_column;
    std::unique_ptr<KeyedRows<QString>> m_transforms;
};
