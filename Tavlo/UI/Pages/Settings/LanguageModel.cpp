#include "Tavlo/UI/Pages/Settings/LanguageModel.h"

#include "TransformKit/Language.h"

using namespace Qt::StringLiterals;

namespace LanguageModel {

QString spokenDetail(Spoken mode) {
    switch (mode) {
    case Spoken::off:
        return u"Speak Kannada, Hindi, Tamil or any language. Off: dictations are in English"_s;
    case Spoken::translate:
        return u"Translate: Tavlo writes what you say in the language you pick"_s;
    case Spoken::translit:
        return u"Translit: your words as you said them, in English letters (ಮನೆಗೆ ಬಾ → “Manege baa”)"_s;
    }
    return {};
}

QString writeInDetail(const QString &draft, const QString &storedWriteIn) {
    if (const std::optional<Language> language = Language::match(draft))
        return language->label();
    if (draft.isEmpty())
        return u"Type a language"_s;
    return u"Tavlo doesn't know that language yet; keeping "_s + storedWriteIn;
}

std::optional<AppStore::Settings> commit(const QString &draft, const AppStore::Settings &settings) {
    const std::optional<Language> language = Language::match(draft);
    if (!language || language->name == settings.writeIn)
        return std::nullopt;
    AppStore::Settings changed = settings;
    changed.writeIn = language->name;
    return changed;
}

} // namespace LanguageModel
