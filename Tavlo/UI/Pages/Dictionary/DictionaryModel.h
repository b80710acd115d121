#pragma once

#include <QCollator>
#include <QString>
#include <QStringList>

// The Dictionary page's word list, apart from any widget: what a draft adds, which words show
// and in which order. The stored list itself is never reordered.
namespace DictionaryModel {

// The pieces of a comma-separated draft, each trimmed of white space and line breaks; empty
// pieces dropped, duplicates and order kept. A piece may hold spaces ("New York").
QStringList cleaned(const QString &text);

// The dictionary with the draft's words appended, each skipped when an entry (one just added
// included) already equals it under case folding.
QStringList addWords(const QStringList &dictionary, const QString &draft);

// The dictionary without every entry exactly equal to `word` (case counts).
QStringList removeWord(const QStringList &dictionary, const QString &word);

// The search as words are matched against it: spaces and tabs trimmed, case folded. An empty key
// matches every word.
QString searchKey(const QString &search);
// The word as a search finds it: case folded.
QString wordKey(const QString &word);
inline bool matches(const QString &wordKey, const QString &searchKey) {
    return searchKey.isEmpty() || wordKey.contains(searchKey);
}

// The words to show: sorted by the collator (equal ones keep their stored order), kept when they
// contain the search (spaces and tabs trimmed) under case folding.
QStringList shownWords(const QStringList &dictionary, const QString &search, const QCollator &collator);

} // namespace DictionaryModel
