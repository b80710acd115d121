#pragma once

#include "Tavlo/UI/Controls/PaintedRow.h"

#include <QString>

#include <functional>

// A list row's two plain buttons, 4 apart, painted by the row: the pencil ("Edit <name>") and the
// cross ("Remove <name>"), 11 px in `soft`. The name is shown only in tool tips, literally.
class RowButtons {
public:
    static constexpr int symbolSize = 11;
    static constexpr int spacing = 4;
    // each button's square, a little larger than its glyph
    static constexpr int slot = symbolSize + 6;

    // Adds the pair to the row's buttons, aligned in their part of the row's box as given.
    RowButtons(PaintedRow &row, Qt::Alignment alignment);
    RowButtons(const RowButtons &) = delete;
    RowButtons &operator=(const RowButtons &) = delete;

    // The pair's place, for the row to add to its box (which then owns it).
    PaintedRow::Part *part() const { return m_part; }
    // The entry may be renamed in place (a save of the same identity).
    void setName(const QString &name);

    std::function<void()> onEdit = [] {};
    std::function<void()> onRemove = [] {};

private:
    PaintedButtons &m_buttons;
    PaintedRow::Part *m_part;
    int m_edit;
    int m_remove;
};
