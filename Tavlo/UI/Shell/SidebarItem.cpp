#include "Tavlo/UI/Shell/SidebarItem.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int insetX = 10;
constexpr int insetY = 7;
constexpr int symbolFrame = 18;
constexpr int symbolSize = 15;
constexpr int spacing = 10;
constexpr int textSize = 13;
constexpr qreal radius = 8;

QFont titleFont(bool selected) { return Theme::font(textSize, selected ? QFont::DemiBold : QFont::Normal); }

} // namespace

SidebarItem::SidebarItem(Navigation::Section section, QWidget *parent) : QAbstractButton(parent), m_section(section) {
    setText(title(section));
    setAccessibleName(title(section));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SidebarItem::chosen);
}

QString SidebarItem::title(Navigation::Section section) {
    switch (section) {
    case Navigation::Section::home:
        return u"Home"_s;
    case Navigation::Section::dictionary:
        return u"Dictionary"_s;
    case Navigation::Section::style:
        return u"Style"_s;
    case Navigation::Section::transforms:
        return u"Transforms"_s;
    case Navigation::Section::settings:
        return u"Settings"_s;
    }
    return {};
}

QString SidebarItem::symbol(Navigation::Section section) {
    switch (section) {
    case Navigation::Section::home:
        return u"house"_s;
    case Navigation::Section::dictionary:
        return u"book.closed"_s;
    case Navigation::Section::style:
        return u"textformat"_s;
    case Navigation::Section::transforms:
        return u"wand.and.stars"_s;
    case Navigation::Section::settings:
        return u"gearshape"_s;
    }
    return {};
}

void SidebarItem::setSelected(bool selected) {
    if (selected == m_selected)
        return;
    m_selected = selected;
    // the semibold title is wider
    updateGeometry();
    update();
}

void SidebarItem::setHovered(bool hovered) {
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

QSize SidebarItem::sizeHint() const {
    // measured in the semibold face, so selecting a row never changes its size
    const QFontMetricsF metrics(titleFont(true));
    const int textWidth = int(std::ceil(metrics.horizontalAdvance(text())));
    const int lineHeight = std::max(symbolSize, int(std::ceil(metrics.height())));
    return {2 * insetX + symbolFrame + spacing + textWidth, 2 * insetY + lineHeight};
}

QSize SidebarItem::minimumSizeHint() const { return sizeHint(); }

void SidebarItem::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF shape(rect());
    if (m_selected) {
        Theme::fillRoundedRect(painter, shape, radius, Theme::color(Theme::Role::card));
        Theme::strokeInside(painter, shape, radius, Theme::color(Theme::Role::border));
    } else if (m_hovered) {
        QColor fill = Theme::color(Theme::Role::card);
        fill.setAlphaF(0.5f);
        Theme::fillRoundedRect(painter, shape, radius, fill);
    }

    const QColor ink = Theme::color(Theme::Role::ink);
    const QRectF line = shape.adjusted(insetX, insetY, -insetX, -insetY);
    SymbolIcon::paint(painter, symbol(m_section), QRectF(line.left(), line.top(), symbolFrame, line.height()), ink,
                      symbolSize);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(titleFont(m_selected));
    painter.setPen(ink);
    const QRectF textRect = line.adjusted(symbolFrame + spacing, 0, 0, 0);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

void SidebarItem::enterEvent(QEnterEvent *event) {
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SidebarItem::leaveEvent(QEvent *event) {
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

bool SidebarItem::hitButton(const QPoint &pos) const {
    return Theme::roundedRect(QRectF(rect()), radius).contains(pos);
}
