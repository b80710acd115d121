#pragma once

#include "DictationKit/StyleContext.h"
#include "DictationKit/WritingTone.h"
#include "Tavlo/Store/AppStore.h"

#include <QString>

#include <optional>

// What the quick settings card under the notch says and writes, apart from its widgets.
namespace QuickSettings {

// The note beside "Another language": the transliteration example while translit is on (whatever
// the translation switch says), "into " and the stored target language while translating, else none.
std::optional<QString> languageNote(const AppStore::Settings &settings);

// "Tone in " and the application's name, or "Tone" without a (non-empty) name.
QString toneCaption(const std::optional<QString> &app);

// The context's name as the card shows it: "Personal messages", "Work messages", "Email", "Other apps".
QString contextNote(StyleContext context);

// The tone's name on its segment: "Formal", "Casual", "Very casual", "Excited".
QString toneTitle(WritingTone tone);

// The settings with `tone` chosen for `context`: only the context's entry in tones changes.
AppStore::Settings choosingTone(AppStore::Settings settings, StyleContext context, WritingTone tone);

} // namespace QuickSettings
