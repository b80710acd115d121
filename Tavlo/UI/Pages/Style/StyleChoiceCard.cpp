#include "Tavlo/UI/Pages/Style/StyleChoiceCard.h"

#include "Tavlo/UI/Controls/HoverFade.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/SoftText.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"
#include "Tavlo/UI/Pages/Style/StyleSampleView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int markSize = 18;

} // namespace

StyleChoiceCard::StyleChoiceCard(Kind kind, const QString &title, const QString &description, StyleSampleView *sample,
                                 FrameTicker &ticker, Appearance &appearance, QWidget *parent)
    : QAbstractButton(parent), m_appearance(appearance), m_sample(sample),
      m_mark(new SymbolLabel(u"circle"_s, markSize, markSize, Theme::color(Theme::Role::border), this)),
      m_fade(new HoverFade(ticker, this)) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(description);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    const bool tone = kind == Kind::tone;
    // The label sits at the top of a card that its row may make taller. Its height follows its
    // width; a minimum taken at no width at all would make the row as tall as the narrowest wrap
    // of its texts, and a stretch would make the page hand the row its spare height.
    auto *outer = new QVBoxLayout(this);
    outer->setSizeConstraint(QLayout::SetNoConstraint);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *label = new QWidget(this);
    outer->addWidget(label, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout(label);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(tone ? 14 : 10);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *titleLabel = new PlainLabel(title, label);
    titleLabel->setObjectName(u"title"_s);
    titleLabel->setFont(Theme::serif(tone ? 20 : 24));
    auto *descriptionLabel = softText(description, 12, appearance, label);
    descriptionLabel->setObjectName(u"description"_s);
    if (tone) {
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(titleLabel);
        texts->addWidget(descriptionLabel);
        header->addLayout(texts, 1);
    } else {
        header->addWidget(titleLabel, 1, Qt::AlignTop);
    }
    header->addWidget(m_mark, 0, Qt::AlignTop);
    column->addLayout(header);
    if (!tone)
        column->addWidget(descriptionLabel);
    m_sample->setParent(label);
    column->addWidget(m_sample);
    // The clicks are the card's, wherever they land on it.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_fade, &HoverFade::changed, this, &StyleChoiceCard::faded);
    setSelected(false);
}

void StyleChoiceCard::setSelected(bool selected) {
    if (selected == m_selected && m_mark->symbol() == (selected ? u"checkmark.circle.fill"_s : u"circle"_s))
        return;
    m_selected = selected;
    m_mark->setSymbol(selected ? u"checkmark.circle.fill"_s : u"circle"_s);
    Tint::symbol(m_mark, selected ? Theme::Role::accent : Theme::Role::border, m_appearance);
    update();
}

void StyleChoiceCard::setHovered(bool hovered) {
    if (hovered == m_fade->target())
        return;
    m_fade->setTarget(hovered);
    // The highlight comes on at once and its colours fade in; on leaving they fade out first.
    if (hovered && m_highlights)
        m_sample->setHighlight(true, m_fade->value());
}

bool StyleChoiceCard::isHovered() const { return m_fade->target(); }

void StyleChoiceCard::setHighlights(bool highlights) {
    m_highlights = highlights;
    m_sample->setHighlight(isHovered() && m_highlights, m_fade->value());
}

bool StyleChoiceCard::isFading() const { return m_fade->isRunning(); }

QColor StyleChoiceCard::outlineColour() const {
    if (m_selected)
        return Theme::color(Theme::Role::accent);
    QColor hovered = Theme::color(Theme::Role::accent);
    hovered.setAlphaF(0.55f);
    return Theme::mix(Theme::color(Theme::Role::border), hovered, m_fade->value());
}

void StyleChoiceCard::faded() {
    if (m_sample->highlight())
        m_sample->setHighlight(m_fade->target() || m_fade->value() > 0, m_fade->value());
    update();
}

void StyleChoiceCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    Theme::paintCardFill(painter, area);
    if (m_selected) {
        QPen pen(outlineColour(), 2);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(Theme::roundedRect(area.adjusted(1, 1, -1, -1), Theme::Metric::cardRadius - 1));
    } else {
        Theme::strokeInside(painter, area, Theme::Metric::cardRadius, outlineColour());
    }
}

void StyleChoiceCard::enterEvent(QEnterEvent *event) {
    QAbstractButton::enterEvent(event);
    emit entered();
}

void StyleChoiceCard::leaveEvent(QEvent *event) {
    QAbstractButton::leaveEvent(event);
    emit left();
}
