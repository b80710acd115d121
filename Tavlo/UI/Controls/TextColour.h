#pragma once

#include <QColor>

class QWidget;

// Gives a stock widget's text (a label's) its own colour, leaving the rest of its palette
// inherited. Callers set it again when the appearance changes.
void setTextColour(QWidget *widget, const QColor &colour);
