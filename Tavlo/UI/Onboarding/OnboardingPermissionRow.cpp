#include "Tavlo/UI/Onboarding/OnboardingPermissionRow.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

OnboardingPermissionRow::OnboardingPermissionRow(const QString &title, const QString &detail, const QString &action,
                                                 bool optional, Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_optional(optional),
      m_status(new SymbolLabel(QString(), 17, 24, Theme::color(Theme::Role::soft), this)),
      m_title(new PlainLabel(title, this)), m_detail(softText(detail, 12, appearance, this)),
      m_reason(softText(QString(), 12, appearance, this)), m_action(new InkButton(action, this)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(12);
    row->addWidget(m_status, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    m_title->setFont(Theme::font(13, QFont::Medium));
    Tint::text(m_title, Theme::Role::ink, appearance);
    titleRow->addWidget(m_title, 0, Qt::AlignVCenter);
    if (optional) {
        m_tag = new PlainLabel(u"Recommended"_s, this);
        m_tag->setFont(Theme::font(10, QFont::Medium));
        Tint::text(m_tag, Theme::Role::soft, appearance);
        titleRow->addWidget(m_tag, 0, Qt::AlignVCenter);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    texts->addWidget(m_detail);
    texts->addWidget(m_reason);
    m_reason->setVisible(false);
    row->addLayout(texts, 1);
    row->addWidget(m_action, 0, Qt::AlignVCenter);

    connect(m_action, &QAbstractButton::clicked, this, &OnboardingPermissionRow::actionTriggered);
    connect(&appearance, &Appearance::changed, this, &OnboardingPermissionRow::applyStatus);
    applyStatus();
}

void OnboardingPermissionRow::setSatisfied(bool satisfied) {
    if (satisfied == m_satisfied)
        return;
    m_satisfied = satisfied;
    applyStatus();
}

QString OnboardingPermissionRow::status() const {
    if (m_satisfied)
        return u"checkmark.circle.fill"_s;
    return m_optional ? u"circle"_s : u"circle.dashed"_s;
}

void OnboardingPermissionRow::applyStatus() {
    m_status->setSymbol(status());
    m_status->setColour(m_satisfied ? Theme::green() : Theme::color(Theme::Role::soft));
    m_action->setVisible(!m_satisfied);
}

void OnboardingPermissionRow::setReason(const QString &reason) {
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
}
