#include "Tavlo/UI/Controls/TextColour.h"

#include <QPalette>
#include <QWidget>

void setTextColour(QWidget *widget, const QColor &colour) {
    QPalette palette = widget->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, colour);
        palette.setColor(group, QPalette::Text, colour);
    }
    widget->setPalette(palette);
}
