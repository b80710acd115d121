#include "Tavlo/UI/Pages/Dictionary/SectionTitle.h"

#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QVBoxLayout>

SectionTitle::SectionTitle(const QString &title, const QString &subtitle, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_title(new PlainLabel(title, this)), m_subtitle(softText(subtitle, 12, appearance, this)) {
    m_title->setFont(Theme::font(14, QFont::DemiBold));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
}
