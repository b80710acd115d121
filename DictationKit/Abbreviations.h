#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringList>

// Modern short forms for spelled-out phrases ("by the way" -> "BTW"): 41 built-in entries plus
// the user's own, applied case-insensitively to the prose of a text, never inside code spans.
namespace Abbreviations {

struct Entry {
    // Trims white space and line breaks from the short form and every phrase and drops the
    // phrases left empty. Entries made here are never `alone`.
    Entry(const QString &shortForm, const QStringList &phrases);

    // the spoken phrases the short form replaces, in order
    QStringList phrases;
    // the short form written in their place
    QString shortForm;
    // replaced only where the phrase stands as a whole sentence or clause
    bool alone = false;

    bool operator==(const Entry &) const = default;
};

size_t qHash(const Entry &entry, size_t seed = 0);

// The built-in entries, in their fixed order.
const QList<Entry> &all();

// The entries that apply for a user: the valid custom entries in their order, then every built-in
// entry that shares no phrase (ignoring case) with one of them.
QList<Entry> merged(const QList<Entry> &custom);

// `text` with every phrase replaced by its short form (lower-cased when `lowercase` is set),
// outside backtick code spans. Custom entries take precedence over built-in ones for a shared phrase.
QString apply(const QString &text, bool lowercase, const QList<Entry> &custom = {});

} // namespace Abbreviations
