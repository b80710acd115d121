#pragma once

#include "Tavlo/UI/Controls/CardFrame.h"

class Appearance;
class PlainLabel;
class SymbolLabel;

// One counter of the Home page: a symbol in `soft`, the value in serif 28 and its label in 12
// `soft`, on a card that takes the width it is offered.
class StatTile final : public CardFrame {
    Q_OBJECT

public:
    StatTile(const QString &symbol, const QString &label, Appearance &appearance, QWidget *parent = nullptr);

    // The count as plain digits, whatever the locale.
    void setValue(qsizetype value);
    QString valueText() const;
    QString label() const;

private:
    void applyColours();

    SymbolLabel *m_symbol;
    PlainLabel *m_value;
    PlainLabel *m_label;
};
