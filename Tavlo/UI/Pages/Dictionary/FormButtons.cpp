#include "Tavlo/UI/Pages/Dictionary/FormButtons.h"

#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/QuietButton.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

FormButtons::FormButtons(QWidget *parent)
    : QWidget(parent), m_save(new InkButton(this)), m_cancel(new QuietButton(u"Cancel"_s, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    setButtons(DictionaryForm::buttonsFor(false, false));
}

void FormButtons::setButtons(const DictionaryForm::Buttons &buttons) {
    m_save->setSymbol(buttons.symbol);
    if (m_save->text() != buttons.title) {
        m_save->setText(buttons.title);
        m_save->updateGeometry();
    }
    m_save->setEnabled(buttons.enabled);
    // isHidden, not isVisible: the form may not be shown yet
    if (m_cancel->isHidden() == buttons.cancel)
        m_cancel->setHidden(!buttons.cancel);
}
