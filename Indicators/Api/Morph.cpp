#include "Indicators/Api/Morph.h"

#include "TransformKit/Language.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {

struct Home {
    QStringView word;
    QStringView latin;
};

constexpr std::array homes{
    Home{u"\u0CAE\u0CA8\u0CC6", u"Mane"},             // Kannada
    Home{u"\u0918\u0930", u"Ghar"},                   // Devanagari
    Home{u"\u0BB5\u0BC0\u0B9F\u0BC1", u"Veedu"},      // Tamil
    Home{u"\u0C07\u0C32\u0C4D\u0C32\u0C41", u"Illu"}, // Telugu
    Home{u"\u0D35\u0D40\u0D1F\u0D4D", u"Veedu"},      // Malayalam
};

} // namespace

QList<Morph> Morph::translit() {
    QList<Morph> out;
    out.reserve(qsizetype(homes.size()));
    for (const Home &home : homes)
        out.append({home.word.toString(), home.latin.toString()});
    return out;
}

QList<Morph> Morph::translate(const Language &language) {
    const QString target = language == Language::english() ? u"Home"_s : language.native;
    QList<Morph> out;
    for (const Home &home : homes)
        if (home.word != target)
            out.append({home.word.toString(), target});
    return out;
}
