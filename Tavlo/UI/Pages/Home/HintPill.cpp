#include "Tavlo/UI/Pages/Home/HintPill.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/KeyCaps.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QBoxLayout>
#include <QPainter>

namespace {

constexpr int symbolSize = 13;

} // namespace

HintPill::HintPill(const QString &symbol, const QString &title, std::optional<Shortcut> shortcut,
                   Appearance &appearance, QWidget *parent)
    : QWidget(parent) {
    m_symbol = new SymbolLabel(symbol, symbolSize, symbolSize + 2, Theme::color(Theme::Role::soft), this);
    m_title = new PlainLabel(title, this);
    m_title->setWordWrap(false);
    m_title->setFont(Theme::font(12, QFont::Medium));
    m_caps = new KeyCaps(std::move(shortcut), true, this);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(7);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addWidget(m_caps, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(&appearance, &Appearance::changed, this, [this] { m_symbol->setColour(Theme::color(Theme::Role::soft)); });
}

void HintPill::setShortcut(std::optional<Shortcut> shortcut) {
    m_caps->setShortcut(std::move(shortcut));
    updateGeometry();
}

QString HintPill::title() const { return m_title->fullText(); }

void HintPill::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    const qreal capsule = area.height() / 2;
    Theme::fillRoundedRect(painter, area, capsule, Theme::color(Theme::Role::card));
    Theme::strokeInside(painter, area, capsule, Theme::color(Theme::Role::border));
}
