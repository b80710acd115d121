#include "Tavlo/UI/Pages/Style/AbbreviationModel.h"

#include "DictationKit/StyleFormatter.h"
#include "Unicode/Text.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace AbbreviationModel {

QString sample(const AppStore::Settings &settings, StyleContext context) {
    const QString sentence = u"By the way, the deck is ready. Let me know what you think as soon as possible."_s;
    const WritingTone tone = settings.tone(context);
    QString text = StyleFormatter::apply(tone, sentence);
    if (settings.abbreviates(context))
        text = Abbreviations::apply(text, tone == WritingTone::veryCasual, settings.customEntries());
    return text;
}

QList<Span> marking(const QStringList &shortForms, const QString &text) {
    QSet<QString> forms;
    for (const QString &form : shortForms)
        forms.insert(Unicode::toLower(form));
    QList<Span> spans;
    const QList<qsizetype> bounds = Unicode::graphemeBoundaries(text);
    qsizetype runStart = -1;
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i) {
        const bool letter = Unicode::isLetter(QStringView(text).sliced(bounds[i], bounds[i + 1] - bounds[i]));
        if (letter && runStart < 0)
            runStart = bounds[i];
        const bool ends = !letter || i + 2 == bounds.size();
        if (ends && runStart >= 0) {
            const qsizetype end = letter ? bounds[i + 1] : bounds[i];
            if (forms.contains(Unicode::toLower(QStringView(text).sliced(runStart, end - runStart))))
                spans.append({runStart, end - runStart});
            runStart = -1;
        }
    }
    return spans;
}

QString seeAllLabel(const AppStore::Settings &settings) {
    QString label = u"See all "_s + QString::number(Abbreviations::merged(settings.customEntries()).size());
    if (settings.customAbbreviations.isEmpty())
        label += u" or add yours"_s;
    return label;
}

std::optional<AppStore::CustomAbbreviation> newAbbreviation(const QString &shortForm, const QString &phrases) {
    const QString form = Unicode::trimWhiteSpace(QStringView(shortForm));
    if (form.isEmpty() || Unicode::graphemeCount(form) > maxShortForm)
        return std::nullopt;
    const QString lowerForm = Unicode::toLower(form);
    QStringList kept;
    for (QStringView piece : QStringView(phrases).split(u',')) {
        QString phrase = Unicode::trimWhiteSpace(piece);
        if (!phrase.isEmpty() && Unicode::toLower(phrase) != lowerForm)
            kept.append(std::move(phrase));
    }
    if (kept.isEmpty())
        return std::nullopt;
    return AppStore::CustomAbbreviation{form, kept};
}

bool dimmed(const Abbreviations::Entry &builtIn, const AppStore::Settings &settings) {
    QSet<QString> custom;
    for (const AppStore::CustomAbbreviation &entry : settings.customAbbreviations)
        for (const QString &phrase : entry.phrases)
            custom.insert(Unicode::toLower(phrase));
    for (const QString &phrase : builtIn.phrases)
        if (custom.contains(Unicode::toLower(phrase)))
            return true;
    return false;
}

} // namespace AbbreviationModel
