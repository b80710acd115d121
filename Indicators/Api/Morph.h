#pragma once

#include <QList>
#include <QString>

struct Language;

// One word turning into another while a translation or respelling runs.
struct Morph {
    QString from;
    QString to;

    bool operator==(const Morph &) const = default;

    // The word for home in five Indian scripts, each turning into its spelling in English
    // letters: shown while a dictation is transliterated.
    static QList<Morph> translit();
    // The same five words turning into "Home" for English, else into the language's own name
    // for itself: shown while a dictation is translated into `language`. A word that already
    // is the target is left out.
    static QList<Morph> translate(const Language &language);
};
