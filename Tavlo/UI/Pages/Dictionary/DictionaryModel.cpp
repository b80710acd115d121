#include "Tavlo/UI/Pages/Dictionary/DictionaryModel.h"

#include "Unicode/Text.h"

#include <algorithm>

namespace DictionaryModel {

QStringList cleaned(const QString &text) {
    QStringList words;
    for (QStringView piece : QStringView(text).split(u',')) {
        QString word = Unicode::trimWhiteSpace(piece);
        if (!word.isEmpty())
            words.append(std::move(word));
    }
    return words;
}

QStringList addWords(const QStringList &dictionary, const QString &draft) {
    QStringList result = dictionary;
    QStringList folded;
    folded.reserve(dictionary.size());
    for (const QString &entry : dictionary)
        folded.append(Unicode::fold(entry, Unicode::CaseFold));
    for (const QString &word : cleaned(draft)) {
        QString key = Unicode::fold(word, Unicode::CaseFold);
        if (folded.contains(key))
            continue;
        result.append(word);
        folded.append(std::move(key));
    }
    return result;
}

QStringList removeWord(const QStringList &dictionary, const QString &word) {
    QStringList result = dictionary;
    result.removeAll(word);
    return result;
}

QString searchKey(const QString &search) {
    return Unicode::fold(Unicode::trimSpacesAndTabs(QStringView(search)), Unicode::CaseFold);
}

QString wordKey(const QString &word) { return Unicode::fold(word, Unicode::CaseFold); }

QStringList shownWords(const QStringList &dictionary, const QString &search, const QCollator &collator) {
    const QString key = searchKey(search);
    QStringList shown;
    for (const QString &word : dictionary) {
        if (key.isEmpty() || matches(wordKey(word), key))
            shown.append(word);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    return shown;
}

} // namespace DictionaryModel
