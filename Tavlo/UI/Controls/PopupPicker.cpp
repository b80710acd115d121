#include "Tavlo/UI/Controls/PopupPicker.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int paddingX = 10;
constexpr int paddingY = 5;
constexpr int chevronSize = 16;
constexpr int chevronGap = 4;

} // namespace

PopupPicker::PopupPicker(Appearance &appearance, QWidget *parent) : QComboBox(parent) {
    setFont(Theme::font(fontSize));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    ThemeScrollBars::apply(view());
    applyAppearance();
    connect(&appearance, &Appearance::changed, this, &PopupPicker::applyAppearance);
}

void PopupPicker::applyAppearance() {
    const QPalette colours = Theme::palette(QGuiApplication::palette());
    setPalette(colours);
    // the list is a window of its own, which no palette reaches by itself
    view()->setPalette(colours);
    view()->window()->setPalette(colours);
    update();
}

QSize PopupPicker::sizeHint() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(i)));
    return {paddingX + widest + chevronGap + chevronSize + paddingX, paddingY + metrics.height() + paddingY + 2};
}

QSize PopupPicker::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    return {paddingX + chevronGap + chevronSize + paddingX, paddingY + metrics.height() + paddingY + 2};
}

void PopupPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRectF box = QRectF(rect());
    Theme::fillRoundedRect(painter, box, radius, Theme::color(Theme::Role::panel));
    if (isEnabled() && (underMouse() || hasFocus()))
        Theme::strokeInside(painter, box, radius, Theme::cardOutline(true));

    const QRectF chevron(box.right() - paddingX - chevronSize, box.center().y() - chevronSize / 2.0, chevronSize,
                         chevronSize);
    SymbolIcon::paint(painter, u"chevron.down"_s, chevron, Theme::color(Theme::Role::soft), chevronSize);

    const QRectF label(box.left() + paddingX, box.top(), chevron.left() - chevronGap - box.left() - paddingX,
                       box.height());
    painter.setFont(font());
    painter.setPen(Theme::color(Theme::Role::ink));
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(currentText(), Qt::ElideRight, int(label.width())));
}
