#include "Tavlo/UI/Controls/LinkButton.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QFontMetrics>
#include <QPainter>

LinkButton::LinkButton(const QString &text, QWidget *parent, int fontSize) : QPushButton(text, parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(fontSize));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    QColor colour = Theme::color(Theme::Role::accent);
    if (isDown())
        colour.setAlphaF(0.6f);
    else if (!isEnabled())
        colour = Theme::color(Theme::Role::soft);
    QFont shown = font();
    shown.setUnderline(underMouse() || hasFocus());
    painter.setFont(shown);
    painter.setPen(colour);
    painter.drawText(rect(), Qt::AlignCenter, text());
}
