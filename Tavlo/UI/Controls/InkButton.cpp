#include "Tavlo/UI/Controls/InkButton.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

constexpr int insetX = 14;
constexpr int insetY = 7;
constexpr int symbolSize = 13;
constexpr int symbolGap = 5;

QFont labelFont() { return Theme::font(13, QFont::DemiBold); }

} // namespace

void InkCapsule::paint(QAbstractButton &button,
                       const std::function<void(QPainter &, const QColor &label)> &paintLabel) {
    const auto paintAll = [&](QPainter &painter) {
        const bool dark = Theme::isDark();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::color(Theme::Role::ink, dark);
        if (button.isDown())
            fill.setAlphaF(0.75f);
        Theme::fillRoundedRect(painter, button.rect(), button.height() / 2.0, fill);
        paintLabel(painter, Theme::color(Theme::Role::inkText, dark));
    };
    QPainter painter(&button);
    if (button.isEnabled()) {
        paintAll(painter);
        return;
    }
    const qreal ratio = button.devicePixelRatioF();
    QImage layer((QSizeF(button.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        paintAll(layerPainter);
    }
    painter.setOpacity(0.4);
    painter.drawImage(QPointF(0, 0), layer);
}

bool InkCapsule::contains(const QWidget &button, const QPoint &pos) {
    return Theme::roundedRect(button.rect(), button.height() / 2.0).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

InkButton::InkButton(QWidget *parent) : InkButton(QString(), parent) {}

InkButton::InkButton(const QString &text, QWidget *parent) : QAbstractButton(parent) {
    setText(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InkButton::setSymbol(const QString &symbol) {
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    updateGeometry();
    update();
}

void InkButton::setLeading(QWidget *widget) {
    if (widget == m_leading)
        return;
    if (m_leading)
        m_leading->hide();
    m_leading = widget;
    if (m_leading) {
        m_leading->setParent(this);
        m_leading->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeLeading();
        m_leading->show();
    }
    updateGeometry();
    update();
}

void InkButton::setSymbolHidden(bool hidden) {
    if (hidden == m_symbolHidden)
        return;
    m_symbolHidden = hidden;
    update();
}

QRect InkButton::symbolRect() const {
    if (m_symbol.isEmpty() || m_leading)
        return {};
    const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const int left = int(std::round((width() - (leadingWidth() + textWidth)) / 2));
    return {left, (height() - symbolSize) / 2, symbolSize, symbolSize};
}

int InkButton::leadingWidth() const {
    if (m_leading)
        return m_leading->sizeHint().width() + symbolGap;
    return m_symbol.isEmpty() ? 0 : symbolSize + symbolGap;
}

QSize InkButton::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + leadingWidth() + 2 * insetX,
            int(std::ceil(metrics.height())) + 2 * insetY};
}

void InkButton::resizeEvent(QResizeEvent *event) {
    QAbstractButton::resizeEvent(event);
    placeLeading();
}

void InkButton::placeLeading() {
    if (!m_leading)
        return;
    const QSize size = m_leading->sizeHint();
    const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const int left = int(std::round((width() - (leadingWidth() + textWidth)) / 2));
    m_leading->setGeometry(left, (height() - size.height()) / 2, size.width(), size.height());
}

bool InkButton::hitButton(const QPoint &pos) const { return InkCapsule::contains(*this, pos); }

void InkButton::paintEvent(QPaintEvent *) {
    InkCapsule::paint(*this, [this](QPainter &painter, const QColor &label) { paintLabel(painter, label); });
}

void InkButton::paintLabel(QPainter &painter, const QColor &label) const {
    painter.setFont(labelFont());
    painter.setPen(label);
    const int lead = leadingWidth();
    if (lead == 0) {
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
        return;
    }
    // what leads and the title centred together
    const qreal textWidth = QFontMetricsF(labelFont()).horizontalAdvance(text());
    const qreal left = std::round((width() - (lead + textWidth)) / 2);
    if (!m_leading && !m_symbolHidden)
        SymbolIcon::paint(painter, m_symbol, QRectF(left, 0, symbolSize, height()), label, symbolSize);
    painter.drawText(QRectF(left + lead, 0, textWidth + 1, height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
