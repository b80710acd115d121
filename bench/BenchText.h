#pragma once

#include <QString>
#include <QStringList>

#include <random>

namespace BenchText {

// A dictation-like text of `words` words: sentences of mixed length with commas, hesitation
// words, a glued sentence end now and then, and the odd dash.
inline QString dictation(int words, unsigned seed = 7) {
    static const QStringList vocabulary = {
        QStringLiteral("we"),        QStringLiteral("should"),  QStringLiteral("probably"), QStringLiteral("meet"),
        QStringLiteral("tomorrow"),  QStringLiteral("about"),   QStringLiteral("the"),      QStringLiteral("budget"),
        QStringLiteral("and"),       QStringLiteral("then"),    QStringLiteral("um"),       QStringLiteral("uh"),
        QStringLiteral("review"),    QStringLiteral("numbers"), QStringLiteral("for"),      QStringLiteral("Q3"),
        QStringLiteral("launch"),    QStringLiteral("plan"),    QStringLiteral("it's"),     QStringLiteral("really"),
        QStringLiteral("important"), QStringLiteral("team"),    QStringLiteral("email"),    QStringLiteral("Sarah"),
    };
    std::mt19937 rng(seed);
    QString out;
    out.reserve(words * 8);
    int inSentence = 0;
    for (int i = 0; i < words; ++i) {
        QString word = vocabulary[rng() % vocabulary.size()];
        if (inSentence == 0)
            word[0] = word[0].toUpper();
        out += word;
        ++inSentence;
        const unsigned roll = rng() % 20;
        if (inSentence > 6 && roll < 3) {
            out += roll == 0 ? QStringLiteral(".") : QStringLiteral(". ");
            inSentence = 0;
        } else if (roll == 5) {
            out += QStringLiteral(", ");
        } else if (roll == 6) {
            out += QStringLiteral(" \u2014 ");
        } else {
            out += u' ';
        }
    }
    return out;
}

} // namespace BenchText
