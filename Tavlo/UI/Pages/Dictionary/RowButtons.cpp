#include "Tavlo/UI/Pages/Dictionary/RowButtons.h"

#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

using namespace Qt::StringLiterals;

RowButtons::RowButtons(PaintedRow &row, Qt::Alignment alignment)
    : m_buttons(row.buttons()), m_part(new PaintedRow::Part(alignment)) {
    // two buttons of a fixed size side by side, as two button widgets would stand
    m_part->hint = {2 * slot + spacing, slot};
    m_part->minimum = m_part->hint;
    m_part->maximum = m_part->hint;
    m_edit = m_buttons.add(
        u"pencil"_s, symbolSize, Theme::Role::soft,
        [part = m_part] { return QRect(part->geometry().topLeft(), QSize(slot, slot)); }, [this] { onEdit(); });
    m_remove = m_buttons.add(
        u"xmark"_s, symbolSize, Theme::Role::soft,
        [part = m_part] { return QRect(part->geometry().topLeft() + QPoint(slot + spacing, 0), QSize(slot, slot)); },
        [this] { onRemove(); });
}

void RowButtons::setName(const QString &name) {
    m_buttons.setName(m_edit, DictionaryForm::editTip(name));
    m_buttons.setName(m_remove, DictionaryForm::removeTip(name));
}
