#pragma once

#include <QBoxLayout>
#include <QHash>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

// Keeps a box layout's row widgets in step with an ordered list of keys. A kept key keeps its
// widget (it may move, so focus, caret and scroll inside it survive); a new key gets a widget
// from the factory; a key that is gone has its widget deleted, or, while parking is on, taken out
// of the layout and hidden until its key comes back (a search that narrows and widens again makes
// no rows). The rows occupy the layout from `firstIndex` on; anything before them is left alone.
template <typename Key> class KeyedRows {
public:
    using Factory = std::function<QWidget *(const Key &)>;

    KeyedRows(QBoxLayout *layout, Factory factory, int firstIndex = 0)
        : m_layout(layout), m_factory(std::move(factory)), m_firstIndex(firstIndex) {}

    void reconcile(const QList<Key> &keys) {
        if (!reorder(keys))
            rebuild(keys);
    }

    // Reconciles to the ids of `records` and hands each row the first record of its id: rows
    // are `Row`s with setRecord(const Record &), records have id() of type Key.
    template <typename Row, typename Record> void reconcileRecords(const QList<Record> &records) {
        QList<Key> keys;
        keys.reserve(records.size());
        for (const Record &record : records)
            keys.append(record.id());
        reconcileRecords<Row>(records, keys);
    }
    // The same with the records' ids given, one per record in their order.
    template <typename Row, typename Record>
    void reconcileRecords(const QList<Record> &records, const QList<Key> &keys) {
        Q_ASSERT(keys.size() == records.size());
        const bool distinct = reorder(keys);
        if (!distinct)
            rebuild(keys);
        QSet<Key> filled;
        if (!distinct)
            filled.reserve(keys.size());
        for (qsizetype i = 0; i < records.size(); ++i) {
            if (!distinct) {
                if (filled.contains(keys[i]))
                    continue;
                filled.insert(keys[i]);
            }
            static_cast<Row *>(rowFor(keys[i]))->setRecord(records[i]);
        }
    }

    // Parking on: rows of keys that are gone wait hidden for their key. Turning it off discards them.
    void setParksGoneRows(bool parks) {
        m_parks = parks;
        if (!parks)
            discardParked();
    }
    // Deletes the waiting rows (later, as for gone keys).
    void discardParked() {
        for (QWidget *widget : std::as_const(m_parked)) {
            widget->deleteLater();
            ++m_deleted;
        }
        m_parked.clear();
    }
    // The waiting rows, for a caller that looks into them.
    const QHash<Key, QWidget *> &parked() const { return m_parked; }

    QWidget *rowFor(const Key &key) const { return m_rows.value(key, nullptr); }
    qsizetype size() const { return m_rows.size(); }

    // How many row widgets were made and deleted so far.
    int madeCount() const { return m_made; }
    int deletedCount() const { return m_deleted; }

private:
    // The keys of the rows there are, each once, in any order (a save that moves one entry to
    // the top): the rows are put in that order, and no table is built. False where that doesn't
    // hold, with the rows all kept for rebuild().
    bool reorder(const QList<Key> &keys) {
        if (keys.size() != m_rows.size())
            return false;
        int index = m_firstIndex;
        for (const Key &key : keys) {
            QWidget *widget = m_rows.value(key, nullptr);
            if (!widget)
                return false;
            QLayoutItem *item = m_layout->itemAt(index);
            if (!item || item->widget() != widget) {
                const int at = m_layout->indexOf(widget);
                if (at < index)
                    return false; // placed already: the key repeats
                // its own layout item moves, as in rebuild()
                m_layout->insertItem(index, m_layout->takeAt(at));
            }
            ++index;
        }
        return true;
    }

    // Any keys: kept rows move, new keys get rows, rows of keys gone go.
    void rebuild(const QList<Key> &keys) {
        QHash<Key, QWidget *> kept;
        kept.reserve(keys.size());
        for (const Key &key : keys) {
            if (QWidget *widget = m_rows.take(key))
                kept.insert(key, widget);
        }
        // What is left belongs to keys that are gone. Deleted later, since the call may come
        // from inside one of those rows (its remove button, say).
        for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
            m_layout->removeWidget(it.value());
            it.value()->hide();
            if (m_parks) {
                m_parked.insert(it.key(), it.value());
            } else {
                it.value()->deleteLater();
                ++m_deleted;
            }
        }
        m_rows.clear();
        int index = m_firstIndex;
        for (const Key &key : keys) {
            if (m_rows.contains(key))
                continue; // a repeated key keeps its first row only
            QWidget *widget = kept.take(key);
            if (!widget && (widget = m_parked.take(key))) {
                m_layout->insertWidget(index, widget);
                widget->show();
            } else if (!widget) {
                widget = m_factory(key);
                ++m_made;
                m_layout->insertWidget(index, widget);
            } else {
                QLayoutItem *item = m_layout->itemAt(index);
                if (!item || item->widget() != widget) {
                    // its own layout item moves: inserting the widget anew would show it again
                    // later, and showing a widget lays out every layout above it once more
                    QLayoutItem *moved = m_layout->takeAt(m_layout->indexOf(widget));
                    m_layout->insertItem(index, moved);
                }
            }
            m_rows.insert(key, widget);
            ++index;
        }
    }

    QBoxLayout *m_layout;
    Factory m_factory;
    int m_firstIndex;
    QHash<Key, QWidget *> m_rows;
    QHash<Key, QWidget *> m_parked;
    bool m_parks = false;
    int m_made = 0;
    int m_deleted = 0;
};

// The ids of records made from one of their texts, kept by that text between calls: an id that
// folds case and apostrophes adds up over hundreds of records refreshed on every change.
template <typename Record> class RecordIds {
public:
    explicit RecordIds(QString Record::*text) : m_text(text) {}

    QList<QString> of(const QList<Record> &records) {
        QList<QString> seen;
        seen.reserve(records.size());
        for (const Record &record : records) {
            const auto id = m_ids.constFind(record.*m_text);
            if (id == m_ids.cend())
                break;
            seen.append(*id);
        }
        // every text seen last time (an entry moved or rewritten in place): the table stays, and
        // what it holds of texts gone is dropped at the next change that brings a new one
        if (seen.size() == records.size())
            return seen;
        QHash<QString, QString> ids;
        ids.reserve(records.size());
        QList<QString> keys;
        keys.reserve(records.size());
        for (const Record &record : records) {
            const QString &text = record.*m_text;
            const auto known = m_ids.constFind(text);
            const QString id = known != m_ids.cend() ? *known : record.id();
            ids.insert(text, id);
            keys.append(id);
        }
        m_ids = std::move(ids);
        return keys;
    }

private:
    QString Record::*m_text;
    QHash<QString, QString> m_ids; // by text, as of the last call
};
