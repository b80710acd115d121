#pragma once

#include "Base/EnumTable.h"

#include <QString>

// What dictation does with the spoken language.
enum class Spoken {
    off,       // the text stays in the language in which it was spoken
    translate, // the text is written in the chosen target language
    translit,  // the text keeps its language but is written in Latin letters
};

template <> struct EnumTable<Spoken> {
    static constexpr std::array cases{
        std::pair{Spoken::off, u"off"},
        std::pair{Spoken::translate, u"translate"},
        std::pair{Spoken::translit, u"translit"},
    };
};

// The mode's name as shown to the user.
inline QString title(Spoken mode) {
    switch (mode) {
    case Spoken::off:
        return QStringLiteral("Off");
    case Spoken::translate:
        return QStringLiteral("Translate");
    case Spoken::translit:
        return QStringLiteral("Translit");
    }
    return {};
}
