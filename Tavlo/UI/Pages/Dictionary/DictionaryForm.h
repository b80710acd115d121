#pragma once

#include "Tavlo/Store/AppStore.h"

#include <QString>

#include <optional>

// The one-line forms of the Dictionary page's replacements and snippets, apart from any widget:
// a form adds an entry, or edits one after its pencil was pressed.
namespace DictionaryForm {

// Whether a form's text counts: white space and line breaks alone do not.
bool hasContent(const QString &text);

// How a record fills a form's two fields.
template <typename Record> struct Fields;

template <> struct Fields<AppStore::Replacement> {
    static QString first(const AppStore::Replacement &r) { return r.spoken; }
    static QString second(const AppStore::Replacement &r) { return r.written; }
};

template <> struct Fields<AppStore::Snippet> {
    static QString first(const AppStore::Snippet &s) { return s.cue; }
    static QString second(const AppStore::Snippet &s) { return s.text; }
};

template <typename Record> struct FormState {
    // the record whose pencil was pressed; none while the form adds
    std::optional<Record> editing;
    // spoken form or cue
    QString first;
    // written form or snippet text
    QString second;

    bool ready() const { return hasContent(first) && hasContent(second); }

    FormState edit(const Record &record) const {
        return {record, Fields<Record>::first(record), Fields<Record>::second(record)};
    }

    FormState cleared() const { return {}; }

    // After `removed` left the list: a form editing that entry (or one of the same identity) has
    // nothing left to edit; any other edit goes on untouched.
    FormState afterRemove(const Record &removed) const {
        if (editing && editing->id() == removed.id())
            return cleared();
        return *this;
    }

    bool operator==(const FormState &) const = default;
};

using ReplacementForm = FormState<AppStore::Replacement>;
using SnippetForm = FormState<AppStore::Snippet>;

// The form's main button: "checkmark" "Save" while editing, else "plus" "Add"; only an edit can
// be cancelled.
struct Buttons {
    QString symbol;
    QString title;
    bool enabled = false;
    bool cancel = false;

    bool operator==(const Buttons &) const = default;
};

Buttons buttonsFor(bool editing, bool ready);
template <typename Record> Buttons buttons(const FormState<Record> &state) {
    return buttonsFor(state.editing.has_value(), state.ready());
}

// The tool tips of a row's pencil and cross, as plain text (the view escapes them).
QString editTip(const QString &name);
QString removeTip(const QString &name);

// A snippet's cue as its row shows it, in curly quotes.
QString quotedCue(const QString &cue);

} // namespace DictionaryForm
