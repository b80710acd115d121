#include "Tavlo/UI/Pages/Home/StatTile.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/TextColour.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int symbolSize = 13;

} // namespace

StatTile::StatTile(const QString &symbol, const QString &label, Appearance &appearance, QWidget *parent)
    : CardFrame(parent) {
    m_symbol = new SymbolLabel(symbol, symbolSize, symbolSize + 2, Theme::color(Theme::Role::soft), this);
    m_value = new PlainLabel(u"0"_s, this);
    m_value->setWordWrap(false);
    m_value->setFont(Theme::serif(28));
    m_label = new PlainLabel(label, this);
    m_label->setWordWrap(false);
    m_label->setFont(Theme::font(12));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    column->addWidget(m_symbol, 0, Qt::AlignLeading);
    column->addWidget(m_value);
    column->addWidget(m_label);
    // the tiles share their row equally, whatever their texts
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    applyColours();
    connect(&appearance, &Appearance::changed, this, &StatTile::applyColours);
}

void StatTile::setValue(qsizetype value) { m_value->setText(QString::number(value)); }

QString StatTile::valueText() const { return m_value->fullText(); }

QString StatTile::label() const { return m_label->fullText(); }

void StatTile::applyColours() {
    const QColor soft = Theme::color(Theme::Role::soft);
    m_symbol->setColour(soft);
    setTextColour(m_label, soft);
}
