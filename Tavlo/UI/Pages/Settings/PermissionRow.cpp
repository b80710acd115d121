#include "Tavlo/UI/Pages/Settings/PermissionRow.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/InkButton.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

PermissionRow::PermissionRow(const QString &title, const QString &detail, const QString &action, bool optional,
                             Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_optional(optional),
      m_status(new SymbolLabel(statusSymbol(false, optional), 15, 18, statusColour(false, optional), this)),
      m_title(new PlainLabel(title, this)), m_detail(softText(detail, 12, appearance, this)),
      m_reason(softText(QString(), 12, appearance, this)), m_button(new InkButton(action, this)) {
    m_title->setFont(Theme::font(13, QFont::Medium));
    m_title->setWordWrap(false);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(12);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_detail);
    texts->addWidget(m_reason);
    m_reason->setVisible(false);
    row->addLayout(texts, 1);
    row->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(m_button, &QAbstractButton::clicked, this, &PermissionRow::actionRequested);
    applyColours();
    connect(&appearance, &Appearance::changed, this, &PermissionRow::applyColours);
}

QString PermissionRow::statusSymbol(bool ok, bool optional) {
    if (ok)
        return u"checkmark.circle.fill"_s;
    return optional ? u"circle"_s : u"exclamationmark.circle.fill"_s;
}

QColor PermissionRow::statusColour(bool ok, bool optional) {
    if (ok)
        return Theme::green();
    return optional ? Theme::color(Theme::Role::soft) : Theme::orange();
}

void PermissionRow::setOk(bool ok) {
    if (ok == m_ok)
        return;
    m_ok = ok;
    m_button->setVisible(!ok);
    applyColours();
}

QString PermissionRow::title() const { return m_title->fullText(); }

QString PermissionRow::detail() const { return m_detail->fullText(); }

QString PermissionRow::reason() const { return m_reason->fullText(); }

void PermissionRow::setReason(const QString &reason) {
    m_reason->setText(reason);
    m_reason->setVisible(!reason.isEmpty());
}

void PermissionRow::applyColours() {
    m_status->setSymbol(statusSymbol(m_ok, m_optional));
    m_status->setColour(statusColour(m_ok, m_optional));
}

void PermissionRow::setTitle(const QString &title) { m_title->setText(title); }

void PermissionRow::setDetail(const QString &detail) { m_detail->setText(detail); }
