#pragma once

#include <QList>
#include <QString>

// Spoken-to-written replacements and snippets: a spoken form said in a dictation becomes the text
// the user wants written. Applied to the whole text, code spans included.
namespace Replacements {

struct Rule {
    // what is said: matched case-insensitively, with any white space between its words and
    // either apostrophe
    QString spoken;
    // what is written instead, inserted exactly as stored
    QString written;

    bool operator==(const Rule &) const = default;
};

// Lower-cased, curly apostrophes made straight, words joined by single spaces: two spoken forms
// with the same normalized form are the same rule.
QString normalized(const QString &text);

// Applies the rules to the text. The first rule for a spoken form wins; a text that is nothing but
// one spoken form (give or take punctuation and blanks) becomes its written form alone; otherwise
// every occurrence is replaced, the longest spoken form winning where several could match.
QString apply(const QString &text, const QList<Rule> &rules);

} // namespace Replacements
