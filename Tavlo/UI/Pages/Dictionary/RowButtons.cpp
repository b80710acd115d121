#include "Tavlo/UI/Pages/Dictionary/RowButtons.h"

#include "Tavlo/UI/Controls/LiteralToolTip.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Pages/Dictionary/DictionaryForm.h"

#include <algorithm>

using namespace Qt::StringLiterals;

RowButtons::RowButtons(const QString &name, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_edit(new SymbolButton(u"pencil"_s, symbolSize, {}, {}, this)),
      m_remove(new SymbolButton(u"xmark"_s, symbolSize, {}, {}, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Tint::symbol(m_edit, Theme::Role::soft, appearance);
    Tint::symbol(m_remove, Theme::Role::soft, appearance);
    setName(name);
    // two buttons of a fixed size side by side: placed once, with no layout to run in every
    // row of a long list
    m_edit->setGeometry(QRect(QPoint(0, 0), m_edit->sizeHint()));
    m_remove->setGeometry(QRect(QPoint(m_edit->sizeHint().width() + spacing, 0), m_remove->sizeHint()));
    connect(m_edit, &SymbolButton::clicked, this, [this] { onEdit(); });
    connect(m_remove, &SymbolButton::clicked, this, [this] { onRemove(); });
}

void RowButtons::setName(const QString &name) {
    if (name == m_name && !m_edit->toolTip().isEmpty())
        return;
    m_name = name;
    // names come from the settings file: the tool tips show them literally
    const QString edit = DictionaryForm::editTip(name);
    const QString remove = DictionaryForm::removeTip(name);
    m_edit->setToolTip(literalToolTip(edit));
    m_edit->setAccessibleName(edit);
    m_remove->setToolTip(literalToolTip(remove));
    m_remove->setAccessibleName(remove);
}

QSize RowButtons::sizeHint() const {
    const QSize edit = m_edit->sizeHint();
    const QSize remove = m_remove->sizeHint();
    return {edit.width() + spacing + remove.width(), std::max(edit.height(), remove.height())};
}
