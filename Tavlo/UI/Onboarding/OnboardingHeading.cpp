#include "Tavlo/UI/Onboarding/OnboardingHeading.h"

#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"

#include <QVBoxLayout>

OnboardingHeading::OnboardingHeading(const QString &title, const QString &subtitle, Appearance &appearance,
                                     QWidget *parent)
    : QWidget(parent), m_title(new PlainLabel(title, this)), m_subtitle(softText(subtitle, 14, appearance, this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_title->setFont(Theme::serif(30));
    Tint::text(m_title, Theme::Role::ink, appearance);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // a step may have a title alone
    m_subtitle->setVisible(!subtitle.isEmpty());
}
