#include "Tavlo/UI/Pages/Settings/LanguageModel.h"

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

QString writeInDetail(const Draft &draft, const QString &storedWriteIn) {
    if (draft.language)
        return draft.language->label();
    if (draft.text.isEmpty())
        return u"Type a language"_s;
    return u"Tavlo doesn't know that language yet; keeping "_s + storedWriteIn;
}

std::optional<AppStore::Settings> commit(const Draft &draft, const AppStore::Settings &settings) {
    const std::optional<Language> &language = draft.language;
    if (!language || language->name == settings.writeIn)
        return std::nullopt;
    AppStore::Settings changed = settings;
    changed.writeIn = language->name;
    return changed;
}

} // namespace LanguageModel
