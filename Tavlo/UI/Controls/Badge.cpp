#include "Tavlo/UI/Controls/Badge.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int insetX = 6;
constexpr int insetY = 2;

QFont badgeFont() { return Theme::font(10, QFont::DemiBold); }

} // namespace

Badge::Badge(const QString &text, QWidget *parent) : QWidget(parent), m_text(text) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void Badge::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(m_text);
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * insetX,
            int(std::ceil(metrics.height())) + 2 * insetY};
}

void Badge::paintEvent(QPaintEvent *) {
    const bool dark = Theme::isDark();
    const QSize size = sizeHint();
    // the plate keeps its natural size, centred, when the widget is given more
    const QRectF plate(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::fillRoundedRect(painter, plate, Theme::Metric::badgeRadius, Theme::color(Theme::Role::ink, dark));
    painter.setFont(badgeFont());
    painter.setPen(Theme::color(Theme::Role::inkText, dark));
    painter.drawText(plate, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
