#include "Tavlo/UI/RowButtons.h"

#include "Tavlo/UI/ChangesLayout.h"
#include "Tavlo/UI/DictionaryForm.h"
#include "Tavlo/UI/SymbolButton.h"
#include "Tavlo/UI/Tint.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

RowButtons::RowButtons(const QString &name, QWidget *parent)
    : QWidget(parent), m_edit(new SymbolButton(u"pencil"_s, symbolSize, {}, {}, this)),
      m_remove(new SymbolButton(u"xmark"_s, symbolSize, {}, {}, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    Tint::symbol(m_edit, Theme::Role::soft);
    Tint::symbol(m_remove, Theme::Role::soft);
    setName(name);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(m_edit);
    row->addWidget(m_remove);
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
    m_edit->setToolTip(ChangesLayout::literalToolTip(edit));
    m_edit->setAccessibleName(edit);
    m_remove->setToolTip(ChangesLayout::literalToolTip(remove));
    m_remove->setAccessibleName(remove);
}
