#pragma once

#include "Tavlo/Store/AppStore.h"
#include "TransformKit/Language.h"
#include "TransformKit/Spoken.h"

#include <QString>

#include <optional>

// What the Another language card says and stores, apart from the widgets.
namespace LanguageModel {

// The detail under "When you speak another language" for the mode.
QString spokenDetail(Spoken mode);
// What is typed in "Write in", with the language it names: matched once per change, since a
// long pasted text makes the match cost more than the rest of a keystroke.
struct Draft {
    Draft() = default;
    explicit Draft(const QString &typed) : text(typed), language(Language::match(typed)) {}

    QString text;
    std::optional<Language> language;
};

// The detail under "Write in" while the draft is typed: the language it names, a prompt for an
// empty field, or the language that is kept.
QString writeInDetail(const Draft &draft, const QString &storedWriteIn);
// The settings with the language the draft names to write in; none when it names none or that
// language is already stored. Only a known language's name is ever stored.
std::optional<AppStore::Settings> commit(const Draft &draft, const AppStore::Settings &settings);

} // namespace LanguageModel
