#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/PanelFrame.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <QPointer>

#include <concepts>

class Appearance;
class FormButtons;
class PlaceholderTextEdit;
class QVBoxLayout;
class TextField;

// The second field of an entry's form: a replacement's written form takes one line, a snippet's
// text several.
template <typename Record> struct EntryFields;
template <> struct EntryFields<AppStore::Replacement> {
    using Second = TextField;
    // the text that keeps an entry's row between refreshes
    static constexpr QString AppStore::Replacement::*key = &AppStore::Replacement::spoken;
};
template <> struct EntryFields<AppStore::Snippet> {
    using Second = PlaceholderTextEdit;
    static constexpr QString AppStore::Snippet::*key = &AppStore::Snippet::cue;
};

// One of the Dictionary page's two lists of entries, replacements or snippets: a form that adds an
// entry, or edits the one whose pencil was pressed, over one row per stored entry. Rows are kept by
// identity, so the form's fields are never rebuilt and keep focus and caret whatever the list
// does. The two lists differ only in their texts, their form's second field (and the snippets'
// note under the form), their rows, and which of the store's lists they keep.
template <typename Record> class EntrySection final : public PanelFrame {
public:
    using Form = DictionaryForm::FormState<Record>;
    using Second = typename EntryFields<Record>::Second;
    static constexpr bool replacements = std::same_as<Record, AppStore::Replacement>;

    explicit EntrySection(AppStore &store, Appearance &appearance, QWidget *parent = nullptr);

    const Form &form() const { return m_form; }

    // Hands the form to the store and clears it; does nothing unless the form is ready.
    void save();
    // The form takes the record's texts and edits it until saved or cancelled.
    void edit(const Record &record);
    // Removes every entry of the record's identity; an edit of that identity ends.
    void remove(const Record &record);
    void cancel();

    TextField *spokenField() const requires replacements { return m_first; }
    TextField *writtenField() const requires replacements { return m_second; }
    TextField *cueField() const requires(!replacements) { return m_first; }
    PlaceholderTextEdit *editor() const requires(!replacements) { return m_second; }
    FormButtons *buttons() const { return m_buttons; }
    // The row of an identity, none when the list has no such entry.
    QWidget *rowFor(const QString &id) const { return m_rows.rowFor(id); }
    const KeyedRows<QString> &rows() const { return m_rows; }

private:
    // What tells the two lists apart, one of each per record type.
    static Second *makeSecond(QWidget *parent);
    static QWidget *makeRow(EntrySection *section);
    void buildForm();
    void showSecond(const QString &text);
    const QList<Record> &records() const;
    void store(const Form &form);
    void unstore(const Record &record);

    void formChanged();
    void setForm(const Form &form);
    void refreshRows();

    QPointer<AppStore> m_store;
    Appearance &m_appearance;
    Form m_form;
    QVBoxLayout *m_column;
    TextField *m_first;
    Second *m_second;
    FormButtons *m_buttons;
    KeyedRows<QString> m_rows;
    RecordIds<Record> m_ids{EntryFields<Record>::key};
    // while a save's store changes come in
    bool m_holdRows = false;
};

using ReplacementsSection = EntrySection<AppStore::Replacement>;
using SnippetsSection = EntrySection<AppStore::Snippet>;
// Both are instantiated once, in EntrySection.cpp, beside the parts that tell them apart.
