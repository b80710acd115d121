#pragma once

#include "Base/EnumTable.h"
#include "Platform/Desktop.h"
#include "TransformKit/WordDiff.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextCharFormat>

#include <optional>

class QTextDocument;

// The pure parts of the changes panel: the styled pieces of the diff text, the button row and
// where the floating window goes.
namespace ChangesLayout {

// One piece of the diff text with its look.
struct DiffRun {
    enum class Style { same, removedCore, addedCore, tail };
    Style style = Style::same;
    QString text;

    bool operator==(const DiffRun &) const = default;
};

// The segments as runs: each segment's core and then its tail (its trailing white space). A
// removed word right before an added one gets a one-space tail so the two don't run together.
// Empty pieces are left out.
QList<DiffRun> runs(const QList<WordDiff::Segment> &segments);

// The character format of a run's style.
QTextCharFormat format(DiffRun::Style style);

// Appends the runs to `document` through character formats only: the texts are never read as
// markup.
void fill(QTextDocument &document, const QList<DiffRun> &runs);

// The items of the body's button row, in order.
enum class Item { copyResult, copyOriginal, settings, spacer, undo };
QList<Item> buttonRow(bool canUndo, bool hasConfigure);

// "1 change", else the count and " changes".
QString title(int changeCount);

// The floating window's origin (its lower left corner, desktop space) for a window of `size`:
// above the anchor when it fits, else below; with no anchor at the bottom centre of the screen
// under the pointer. Nothing when there is no screen (the window stays where it was made).
std::optional<QPointF> placement(QSizeF size, std::optional<QRectF> anchor, QPointF pointer,
                                 const QList<Screen> &screens, std::optional<Screen> mainScreen);

} // namespace ChangesLayout

template <> struct EnumTable<ChangesLayout::DiffRun::Style> {
    static constexpr std::array cases{
        std::pair{ChangesLayout::DiffRun::Style::same, u"same"},
        std::pair{ChangesLayout::DiffRun::Style::removedCore, u"removedCore"},
        std::pair{ChangesLayout::DiffRun::Style::addedCore, u"addedCore"},
        std::pair{ChangesLayout::DiffRun::Style::tail, u"tail"},
    };
};

template <> struct EnumTable<ChangesLayout::Item> {
    static constexpr std::array cases{
        std::pair{ChangesLayout::Item::copyResult, u"copyResult"},
        std::pair{ChangesLayout::Item::copyOriginal, u"copyOriginal"},
        std::pair{ChangesLayout::Item::settings, u"settings"},
        std::pair{ChangesLayout::Item::spacer, u"spacer"},
        std::pair{ChangesLayout::Item::undo, u"undo"},
    };
};
