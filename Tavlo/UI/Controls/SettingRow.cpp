#include "Tavlo/UI/Controls/SettingRow.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QBoxLayout>

SettingRow::SettingRow(const QString &title, const std::optional<QString> &detail, QWidget *control,
                       Appearance &appearance, QWidget *parent)
    : QWidget(parent), m_title(new PlainLabel(QString(), this)), m_detail(new PlainLabel(QString(), this)),
      m_control(control) {
    // Titles and details may come from the user or the server: never markup. The labels keep
    // what they measured (a page of rows asks each the same heights several times over).
    m_title->setWordWrap(false);
    m_title->setFont(Theme::font(13, QFont::Medium));
    m_title->setText(title);
    m_detail->setFont(Theme::font(12));
    m_detail->setWordWrap(true);
    setDetail(detail);

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    // the texts stay together, centred on the row, whatever height the control gives it
    text->addStretch();
    text->addWidget(m_title);
    text->addWidget(m_detail);
    text->addStretch();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(12);
    // the texts take the width the control leaves; between them a space of at least 12 with the
    // row's spacing on both sides (a layout adds none next to a space of its own)
    row->addLayout(text, 1);
    row->addSpacing(12 + 12);
    if (m_control)
        row->addWidget(m_control, 0, Qt::AlignRight | Qt::AlignVCenter);

    applyPalette();
    connect(&appearance, &Appearance::changed, this, &SettingRow::applyPalette);
}

void SettingRow::setTitle(const QString &title) { m_title->setText(title); }

QString SettingRow::title() const { return m_title->text(); }

void SettingRow::setDetail(const std::optional<QString> &detail) {
    m_detail->setText(detail.value_or(QString()));
    m_detail->setVisible(detail.has_value());
}

std::optional<QString> SettingRow::detail() const {
    if (m_detail->isHidden())
        return std::nullopt;
    return m_detail->text();
}

void SettingRow::applyPalette() {
    QPalette palette = m_detail->palette();
    palette.setColor(QPalette::WindowText, Theme::color(Theme::Role::soft));
    m_detail->setPalette(palette);
}
