#include "Tavlo/UI/Pages/Transforms/IconPicker.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/HoverFade.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/UiContext.h"
#include "TransformKit/Transform.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

IconPicker::IconPicker(QString selected, std::function<void(QString)> choose, const UiContext &context, QWidget *parent)
    : QWidget(parent), m_selected(std::move(selected)), m_choose(std::move(choose)), m_ticker(context.ticker) {
    setMouseTracking(true);
    const QFontMetrics titleMetrics(Theme::font(titleSize, QFont::DemiBold));
    qreal y = padding;
    bool first = true;
    for (const Transform::IconGroup &group : Transform::iconPack()) {
        if (!first)
            y += groupSpacing;
        first = false;
        m_titles.append({group.title, QRectF(padding, y, width - 2 * padding, titleMetrics.height())});
        y += titleMetrics.height() + spacing;
        for (int i = 0; i < group.icons.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            m_items.append({group.icons.at(i),
                            QRectF(padding + column * (cell + spacing), y + row * (cell + spacing), cell, cell)});
        }
        const int rows = int((group.icons.size() + columns - 1) / columns);
        y += rows * cell + std::max(0, rows - 1) * spacing;
    }
    m_height = int(y) + padding;
}

QColor IconPicker::fill(bool selected, bool hovered) {
    if (selected)
        return Theme::color(Theme::Role::panel);
    if (hovered) {
        QColor colour = Theme::color(Theme::Role::panel);
        colour.setAlphaF(colour.alphaF() * 0.7f);
        return colour;
    }
    return Qt::transparent;
}

IconPicker::~IconPicker() = default;

QColor IconPicker::cellFill(const QString &name) const {
    if (name == m_selected)
        return fill(true, false);
    const auto it = m_fades.find(name);
    if (it == m_fades.end())
        return fill(false, false);
    QColor colour = fill(false, true);
    colour.setAlphaF(float(colour.alphaF() * it->second->value()));
    return colour;
}

void IconPicker::fadeCell(const QString &name) {
    auto it = m_fades.find(name);
    if (it == m_fades.end()) {
        auto fade = std::make_unique<HoverFade>(m_ticker);
        connect(fade.get(), &HoverFade::changed, this, [this] { update(); });
        it = m_fades.emplace(name, std::move(fade)).first;
    }
    it->second->setTarget(m_hover.isHovered(name));
}

QRectF IconPicker::cellRect(const QString &name) const {
    for (const Item &item : m_items) {
        if (item.name == name)
            return item.rect;
    }
    return {};
}

void IconPicker::enterCell(const QString &name) {
    const std::optional<QString> before = m_hover.current();
    m_hover.enter(name);
    if (before && *before != name)
        fadeCell(*before);
    fadeCell(name);
    update();
}

void IconPicker::leaveCell(const QString &name) {
    m_hover.leave(name);
    fadeCell(name);
    update();
}

QSize IconPicker::sizeHint() const { return {width, m_height}; }

std::optional<QString> IconPicker::nameAt(QPointF point) const {
    for (const Item &item : m_items) {
        if (item.rect.contains(point))
            return item.name;
    }
    return std::nullopt;
}

void IconPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(Theme::font(titleSize, QFont::DemiBold));
    painter.setPen(Theme::color(Theme::Role::soft));
    for (const Title &title : m_titles)
        painter.drawText(title.rect, Qt::AlignLeft | Qt::AlignVCenter, title.text);
    const QColor ink = Theme::color(Theme::Role::ink);
    for (const Item &item : m_items) {
        const bool selected = item.name == m_selected;
        const QColor colour = cellFill(item.name);
        if (colour.alpha() > 0)
            Theme::fillRoundedRect(painter, item.rect, radius, colour);
        SymbolIcon::paint(painter, item.name, item.rect, ink, symbolSize);
        if (selected) {
            painter.setPen(QPen(ink, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Theme::roundedRect(item.rect.adjusted(0.75, 0.75, -0.75, -0.75), radius));
        }
    }
}

void IconPicker::mouseMoveEvent(QMouseEvent *event) {
    const std::optional<QString> now = nameAt(event->position());
    const std::optional<QString> before = m_hover.current();
    if (now != before) {
        if (now)
            enterCell(*now);
        if (before)
            leaveCell(*before);
    }
    QWidget::mouseMoveEvent(event);
}

void IconPicker::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const std::optional<QString> name = nameAt(event->position()); name && m_choose)
        m_choose(*name);
}

void IconPicker::leaveEvent(QEvent *event) {
    if (const std::optional<QString> before = m_hover.current())
        leaveCell(*before);
    QWidget::leaveEvent(event);
}
