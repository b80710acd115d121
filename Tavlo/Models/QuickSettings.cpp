#include "Tavlo/Models/QuickSettings.h"

using namespace Qt::StringLiterals;

std::optional<QString> QuickSettings::languageNote(const AppStore::Settings &settings) {
    if (settings.translit)
        // "Come home" in Kannada, and the same phrase in Latin letters
        return u"\u0CAE\u0CA8\u0CC6\u0C97\u0CC6 \u0CAC\u0CBE \u2192 Manege baa"_s;
    if (settings.zorozodizez)
        return u"into "_s + settings.writeIn;
    return std::nullopt;
}

QString QuickSettings::toneCaption(const std::optional<QString> &app) {
    if (!app || app->isEmpty())
        return u"Tone"_s;
    return u"Tone in "_s + *app;
}

QString QuickSettings::contextNote(StyleContext context) {
    switch (context) {
    case StyleContext::personal:
        return u"Personal messages"_s;
    case StyleContext::work:
        return u"Work messages"_s;
    case StyleContext::email:
        return u"Email"_s;
    case StyleContext::other:
        return u"Other apps"_s;
    }
    return {};
}

QString QuickSettings::toneTitle(WritingTone tone) {
    switch (tone) {
    case WritingTone::formal:
        return u"Formal"_s;
    case WritingTone::casual:
        return u"Casual"_s;
    case WritingTone::veryCasual:
        return u"Very casual"_s;
    case WritingTone::excited:
        return u"Excited"_s;
    }
    return {};
}

AppStore::Settings QuickSettings::choosingTone(AppStore::Settings settings, StyleContext context, WritingTone tone) {
    settings.tones.insert(toString(context), tone);
    return settings;
}
