#pragma once

#include "Tavlo/KeyName.h"
#include "Tavlo/UI/Controls/KeyedRows.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class AppStore;
class KeyCaps;
class QVBoxLayout;
class SettingRow;

// The Shortcuts card: the keys that drive dictation, one row per transform that has a shortcut
// (in list order, whether transforms are on or not), and the key that shows the last change.
// Read only; the transform rows are kept by transform id as the list changes.
class ShortcutsCard final : public QWidget {
    Q_OBJECT

public:
    // `fnKey` names the key that stands in for fn; the caps follow it.
    ShortcutsCard(AppStore &store, const KeyName &fnKey, QWidget *parent = nullptr);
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

private:
    class Entry;

    void follow();
    QWidget *makeEntry(const QString &id);

    AppStore &m_store;
    KeyName m_fnKey;
    QList<KeyCaps *> m_fnCaps; // the Dictate and Hands-free rows' caps
    QVBoxLayout *m_column;
    std::unique_ptr<KeyedRows<QString>> m_transforms;
};
