#include "Tavlo/UI/Controls/SoftText.h"

#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/Tint.h"

PlainLabel *softText(const QString &text, int pixelSize, Appearance &appearance, QWidget *parent) {
    auto *label = new PlainLabel(text, parent);
    label->setFont(Theme::font(pixelSize));
    label->setWordWrap(true);
    Tint::text(label, Theme::Role::soft, appearance);
    return label;
}
