#include "Tavlo/UI/Onboarding/OnboardingPoint.h"

#include "Tavlo/UI/Controls/PanelDisc.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

OnboardingPoint::OnboardingPoint(const QString &symbol, const QString &title, const QString &text,
                                 Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_symbol(symbol), m_title(new PlainLabel(title, this)),
      m_text(softText(text, 13, appearance, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto *badge = new PanelDisc(badgeSize, this);
    badge->set(QString(), symbol);
    row->addWidget(badge, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_title->setFont(Theme::font(14, QFont::DemiBold));
    Tint::text(m_title, Theme::Role::ink, appearance);
    column->addWidget(m_title);
    column->addWidget(m_text);
    row->addLayout(column, 1);
}
