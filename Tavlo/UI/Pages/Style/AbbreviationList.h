#pragma once

#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Controls/KeyedRows.h"

#include <QPointer>
#include <QWidget>

class Appearance;
class InkButton;
class QVBoxLayout;
class TextField;

// The two fields of the form that adds an abbreviation. The Style page keeps them, so a half-typed
// entry outlives the popover and lasts as long as the page.
struct AbbreviationDraft {
    QString newShort;
    QString newPhrases;
};

// The content of the abbreviation popover: the user's own abbreviations with a form to add more,
// a divider, and every built-in one, dimmed where one of the user's replaces it. Rows are kept by
// short form (lower case), so the form's fields are never rebuilt and keep the focus.
class AbbreviationList final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 420;
    static constexpr int height = 480;

    AbbreviationList(AppStore &store, AbbreviationDraft &draft, Appearance &appearance, QWidget *parent = nullptr);

    // Stores the form's entry at the top, in place of any of the same short form ignoring case,
    // and clears the form; does nothing while the form is not valid.
    void addAbbreviation();
    // Removes every entry of that short form, ignoring case.
    void remove(const QString &shortForm);

    TextField *shortField() const { return m_short; }
    TextField *phrasesField() const { return m_phrases; }
    InkButton *addButton() const { return m_add; }
    // The row of a custom entry by its lower-cased short form; none when there is no such entry.
    QWidget *rowFor(const QString &id) const { return m_rows.rowFor(id); }
    // The built-in rows, in the order of the built-in list: short form and phrases labels.
    const QList<QPair<QWidget *, QWidget *>> &builtInRows() const { return m_builtIns; }

private:
    void refresh();
    // The built-in list's colours, for the settings and the appearance of the moment.
    void paintBuiltIns();
    void refreshButton();

    QPointer<AppStore> m_store;
    AbbreviationDraft &m_draft;
    QVBoxLayout *m_yours;
    TextField *m_short;
    TextField *m_phrases;
    InkButton *m_add;
    KeyedRows<QString> m_rows;
    QList<QPair<QWidget *, QWidget *>> m_builtIns;
};
