#pragma once

#include "Tavlo/AppStore.h"
#include "Tavlo/UI/Controls/KeyedRows.h"
#include "Tavlo/UI/Controls/PanelFrame.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <QHash>
#include <QPointer>

class FormButtons;
class QVBoxLayout;
class TextField;

// The Dictionary page's replacements: a one-line form that adds an entry, or edits the one whose
// pencil was pressed, over one row per stored replacement. Rows are kept by identity, so the
// form's fields are never rebuilt and keep focus and caret whatever the list does.
class ReplacementsSection final : public PanelFrame {
    Q_OBJECT

public:
    explicit ReplacementsSection(AppStore &store, QWidget *parent = nullptr);

    const DictionaryForm::ReplacementForm &form() const { return m_form; }

    // Hands the form to the store and clears it; does nothing unless the form is ready.
    void save();
    // The form takes the record's texts and edits it until saved or cancelled.
    void edit(const AppStore::Replacement &replacement);
    // Removes every entry of the record's identity; an edit of that identity ends.
    void remove(const AppStore::Replacement &replacement);
    void cancel();

    TextField *spokenField() const { return m_spoken; }
    TextField *writtenField() const { return m_written; }
    FormButtons *buttons() const { return m_buttons; }
    // The row of an identity, none when the list has no such entry.
    QWidget *rowFor(const QString &id) const { return m_rows.rowFor(id); }
    const KeyedRows<QString> &rows() const { return m_rows; }

private:
    void setForm(const DictionaryForm::ReplacementForm &form);
    void refreshRows();

    QPointer<AppStore> m_store;
    DictionaryForm::ReplacementForm m_form;
    QVBoxLayout *m_column;
    TextField *m_spoken;
    TextField *m_written;
    FormButtons *m_buttons;
    KeyedRows<QString> m_rows;
    RecordIds<AppStore::Replacement> m_ids{&AppStore::Replacement::spoken};
};
