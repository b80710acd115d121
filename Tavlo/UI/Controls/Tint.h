#pragma once

#include "Tavlo/UI/Controls/Theme.h"

class Appearance;
class QWidget;
class SymbolButton;
class SymbolLabel;

// Colours a widget with a theme role now and again whenever `appearance` changes, for as long
// as the widget lives. Text takes the role as its window text; symbols take it as their colour.
namespace Tint {

void text(QWidget *widget, Theme::Role role, Appearance &appearance);
void symbol(SymbolButton *button, Theme::Role role, Appearance &appearance);
void symbol(SymbolLabel *label, Theme::Role role, Appearance &appearance);

} // namespace Tint
