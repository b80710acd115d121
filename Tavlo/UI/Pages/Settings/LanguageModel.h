#pragma once

#include "Tavlo/AppStore.h"
#include "TransformKit/Spoken.h"

#include <QString>

#include <optional>

// What the Another language card says and stores, apart from the widgets.
namespace LanguageModel {

// The detail under "When you speak another language" for the mode.
QString spokenDetail(Spoken mode);
// The detail under "Write in" while `draft` is typed: the language it names, a prompt for an
// empty field, or the language that is kept.
QString writeInDetail(const QString &draft, const QString &storedWriteIn);
// The settings with the language `draft` names to write in; none when it names none or that
// language is already stored. Only a known language's name is ever stored.
std::optional<AppStore::Settings> commit(const QString &draft, const AppStore::Settings &settings);

} // namespace LanguageModel
