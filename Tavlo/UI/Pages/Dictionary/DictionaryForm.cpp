#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include "Unicode/Text.h"

using namespace Qt::StringLiterals;

namespace DictionaryForm {

bool hasContent(const QString &text) { return !Unicode::trimWhiteSpace(QStringView(text)).isEmpty(); }

Buttons buttonsFor(bool editing, bool ready) {
    if (editing)
        return {u"checkmark"_s, u"Save"_s, ready, true};
    return {u"plus"_s, u"Add"_s, ready, false};
}

QString editTip(const QString &name) { return u"Edit "_s + name; }
QString removeTip(const QString &name) { return u"Remove "_s + name; }
QString quotedCue(const QString &cue) { return u"\u201C"_s + cue + u"\u201D"_s; }

} // namespace DictionaryForm
