#pragma once

#include "Tavlo/AppStore.h"
#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/PanelFrame.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <QHash>
#include <QPointer>

class FormButtons;
class PlaceholderTextEdit;
class QVBoxLayout;
class TextField;

// The Dictionary page's snippets: a form of a cue and a multi-line text that adds an entry, or
// edits the one whose pencil was pressed, a note, and one row per stored snippet. Rows are kept by
// identity, so the form is never rebuilt and keeps focus and caret whatever the list does.
class SnippetsSection final : public PanelFrame {
    Q_OBJECT

public:
    explicit SnippetsSection(AppStore &store, QWidget *parent = nullptr);

    const DictionaryForm::SnippetForm &form() const { return m_form; }

    // Hands the form to the store and clears it; does nothing unless the form is ready.
    void save();
    // The form takes the record's texts and edits it until saved or cancelled.
    void edit(const AppStore::Snippet &snippet);
    // Removes every entry of the record's identity; an edit of that identity ends.
    void remove(const AppStore::Snippet &snippet);
    void cancel();

    TextField *cueField() const { return m_cue; }
    PlaceholderTextEdit *editor() const { return m_editor; }
    FormButtons *buttons() const { return m_buttons; }
    // The row of an identity, none when the list has no such entry.
    QWidget *rowFor(const QString &id) const { return m_rows.rowFor(id); }
    const KeyedRows<QString> &rows() const { return m_rows; }

private:
    void setForm(const DictionaryForm::SnippetForm &form);
    void refreshRows();

    QPointer<AppStore> m_store;
    DictionaryForm::SnippetForm m_form;
    QVBoxLayout *m_column;
    TextField *m_cue;
    PlaceholderTextEdit *m_editor;
    FormButtons *m_buttons;
    KeyedRows<QString> m_rows;
    RecordIds<AppStore::Snippet> m_ids{&AppStore::Snippet::cue};
};
