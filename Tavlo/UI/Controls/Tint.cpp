#include "Tavlo/UI/Controls/Tint.h"

#include "Tavlo/UI/Controls/Appearance.h"
#include "Tavlo/UI/Controls/SymbolButton.h"
#include "Tavlo/UI/Controls/SymbolLabel.h"

#include <QWidget>

namespace Tint {

namespace {

template <typename Widget, typename Apply> void follow(Widget *widget, Appearance &appearance, Apply apply) {
    apply(widget);
    QObject::connect(&appearance, &Appearance::changed, widget, [widget, apply] { apply(widget); });
}

} // namespace

void text(QWidget *widget, Theme::Role role, Appearance &appearance) {
    follow(widget, appearance, [role](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, Theme::color(role));
        w->setPalette(palette);
    });
}

void symbol(SymbolButton *button, Theme::Role role, Appearance &appearance) {
    follow(button, appearance, [role](SymbolButton *b) { b->setColour(Theme::color(role)); });
}

void symbol(SymbolLabel *label, Theme::Role role, Appearance &appearance) {
    follow(label, appearance, [role](SymbolLabel *l) { l->setColour(Theme::color(role)); });
}

} // namespace Tint
