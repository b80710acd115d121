#pragma once

#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <QWidget>

class InkButton;
class QuietButton;

// The buttons of a one-line form, 6 apart: the ink button ("checkmark" "Save" while the form
// edits, else "plus" "Add"), enabled only while the form is ready; and, only while editing, a
// quiet "Cancel".
class FormButtons final : public QWidget {
    Q_OBJECT

public:
    explicit FormButtons(QWidget *parent = nullptr);

    void setButtons(const DictionaryForm::Buttons &buttons);

    InkButton *save() const { return m_save; }
    QuietButton *cancel() const { return m_cancel; }

private:
    InkButton *m_save;
    QuietButton *m_cancel;
};
