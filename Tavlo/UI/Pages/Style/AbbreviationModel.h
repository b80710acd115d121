#pragma once

#include "DictationKit/Abbreviations.h"
#include "DictationKit/StyleContext.h"
#include "Tavlo/Store/AppStore.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the Style page's modern abbreviations card and list show, apart from any widget.
namespace AbbreviationModel {

// The fixed sentence in the context's tone, abbreviated when the context's switch is on.
QString sample(const AppStore::Settings &settings, StyleContext context);

// A marked stretch of a text, in UTF-16 units.
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;

    bool operator==(const Span &) const = default;
};

// The whole letter runs of `text` that are one of the short forms, ignoring case. A short form
// inside a longer run ("BTWX", "BTW2") is not marked.
QList<Span> marking(const QStringList &shortForms, const QString &text);

// "See all <n>", with " or add yours" while the user has none of their own.
QString seeAllLabel(const AppStore::Settings &settings);

// Longest short form accepted, in user-perceived characters.
inline constexpr qsizetype maxShortForm = 15;

// The entry a form makes, or none while it is not valid: a short form of 1 to 15 characters and
// at least one phrase (comma-separated; a phrase equal to the short form, ignoring case, is
// dropped; order, case and duplicates kept).
std::optional<AppStore::CustomAbbreviation> newAbbreviation(const QString &shortForm, const QString &phrases);

// Whether a built-in entry is shadowed by one of the user's: they share a phrase, ignoring case.
bool dimmed(const Abbreviations::Entry &builtIn, const AppStore::Settings &settings);

} // namespace AbbreviationModel
