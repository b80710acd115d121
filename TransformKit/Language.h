#pragma once

#include "TransformKit/Spoken.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// One of the languages dictation can translate into or transliterate from.
struct Language {
    QString name;        // English name
    QString native;      // the name in the language's own script
    QString code;        // ISO 639-1, lower case
    QStringList aliases; // further spellings that identify it, lower-case ASCII

    // entries are keyed by their code
    QString id() const { return code; }
    // "Hindi · हिन्दी"; just the name where the native name is the same
    QString label() const;

    bool operator==(const Language &) const = default;

    // The 32 known languages, English first.
    static const QList<Language> &all();
    static const Language &english();

    // The language a typed name means: by name, native name, code or alias (case, diacritics,
    // spaces and punctuation ignored), then by the start of the English name, then by a near
    // spelling. Nothing when no language is close enough.
    static std::optional<Language> match(const QString &input);
    // The languages to offer while a name is being typed: those whose name or native name starts
    // with it (all of them for nothing typed), else the one match() finds.
    static QList<Language> suggestions(const QString &input);
};

size_t qHash(const Language &language, size_t seed = 0);
