#include "Tavlo/UI/SoftText.h"

#include "Tavlo/UI/PlainLabel.h"
#include "Tavlo/UI/Theme.h"
#include "Tavlo/UI/Tint.h"

PlainLabel *softText(const QString &text, int pixelSize, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setFont(Theme::font(pixelSize));
    label->setWordWrap(true);
    Tint::text(label, Theme::Role::soft);
    return label;
}
