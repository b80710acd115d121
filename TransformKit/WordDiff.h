#pragma once

#include "Base/EnumTable.h"

#include <QList>
#include <QString>

#include <cstddef>

// Word-level comparison of two texts, as shown in the changes panel and the previews.
namespace WordDiff {

enum class Kind { same, removed, added };

struct Segment {
    Kind kind = Kind::same;
    // the stretch itself, each word followed by the white space that followed it
    QString text;

    bool operator==(const Segment &) const = default;
};

// The comparison table holds one 32-bit cell per pair of words (after the common start). Past
// this many cells (16 MiB: a 1,000-word selection against a 4,000-word reply) the texts are not
// compared: the old text is shown as one removal and the new text as one addition, so a huge
// reply can neither exhaust memory nor stall the interface.
inline constexpr std::size_t cellBudget = std::size_t(1) << 22;

// The new text as unchanged, removed and added stretches, a replaced word as its removal followed
// by its replacement. Joining `same` and `added` gives the new text exactly; joining `same` and
// `removed` gives the old words (unchanged words carry the new text's spacing). Words compare
// exactly, case included; spacing alone is no change.
QList<Segment> diff(const QString &oldText, const QString &newText);

// The number of change regions: changes separated only by white space count as one.
int changeCount(const QList<Segment> &segments);

// The same comparison over user-perceived characters instead of words.
QList<Segment> characters(const QString &oldText, const QString &newText);

} // namespace WordDiff

template <> struct EnumTable<WordDiff::Kind> {
    static constexpr std::array cases{
        std::pair{WordDiff::Kind::same, u"same"},
        std::pair{WordDiff::Kind::removed, u"removed"},
        std::pair{WordDiff::Kind::added, u"added"},
    };
};
