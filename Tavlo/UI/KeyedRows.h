#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

// Keeps a box layout's row widgets in step with an ordered list of keys. A kept key keeps its
// widget (it may move, so focus, caret and scroll inside it survive); a new key gets a widget
// from the factory; a key that is gone has its widget deleted. The rows occupy the layout from
// `firstIndex` on; anything before them is left alone.
template <typename Key> class KeyedRows {
public:
    using Factory = std::function<QWidget *(const Key &)>;

    KeyedRows(QBoxLayout *layout, Factory factory, int firstIndex = 0)
        : m_layout(layout), m_factory(std::move(factory)), m_firstIndex(firstIndex) {}

    void reconcile(const QList<Key> &keys) {
        QHash<Key, QWidget *> kept;
        kept.reserve(keys.size());
        for (const Key &key : keys) {
            if (QWidget *widget = m_rows.take(key))
                kept.insert(key, widget);
        }
        // What is left belongs to keys that are gone. Deleted later, since the call may come
        // from inside one of those rows (its remove button, say).
        for (QWidget *widget : std::as_const(m_rows)) {
            m_layout->removeWidget(widget);
            widget->hide();
            widget->deleteLater();
            ++m_deleted;
        }
        m_rows.clear();
        int index = m_firstIndex;
        for (const Key &key : keys) {
            if (m_rows.contains(key))
                continue; // a repeated key keeps its first row only
            QWidget *widget = kept.take(key);
            if (!widget) {
                widget = m_factory(key);
                ++m_made;
                m_layout->insertWidget(index, widget);
            } else {
                QLayoutItem *item = m_layout->itemAt(index);
                if (!item || item->widget() != widget) {
                    m_layout->removeWidget(widget);
                    m_layout->insertWidget(index, widget);
                }
            }
            m_rows.insert(key, widget);
            ++index;
        }
    }

    // Reconciles to the ids of `records` and hands each row the first record of its id: rows
    // are `Row`s with setRecord(const Record &), records have id() of type Key.
    template <typename Row, typename Record> void reconcileRecords(const QList<Record> &records) {
        QList<Key> keys;
        keys.reserve(records.size());
        for (const Record &record : records)
            keys.append(record.id());
        reconcile(keys);
        QSet<Key> filled;
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (filled.contains(keys[i]))
                continue;
            filled.insert(keys[i]);
            static_cast<Row *>(rowFor(keys[i]))->setRecord(records[i]);
        }
    }

    QWidget *rowFor(const Key &key) const { return m_rows.value(key, nullptr); }
    qsizetype size() const { return m_rows.size(); }

    // How many row widgets were made and deleted so far.
    int madeCount() const { return m_made; }
    int deletedCount() const { return m_deleted; }

private:
    QBoxLayout *m_layout;
    Factory m_factory;
    int m_firstIndex;
    QHash<Key, QWidget *> m_rows;
    int m_made = 0;
    int m_deleted = 0;
};
