#pragma once

class QString;

// A tooltip that shows `text` literally: Qt takes anything that looks like markup in a tooltip as
// rich text, so the text goes escaped into an explicit rich-text tooltip.
QString literalToolTip(const QString &text);
