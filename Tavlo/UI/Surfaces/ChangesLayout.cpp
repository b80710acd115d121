#include "Tavlo/UI/Surfaces/ChangesLayout.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace ChangesLayout {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

qsizetype trailingSpaceStart(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return end;
}

} // namespace

QList<DiffRun> runs(const QList<WordDiff::Segment> &segments) {
    QList<DiffRun> result;
    const auto append = [&result](DiffRun::Style style, const QString &text) {
        if (!text.isEmpty())
            result.append({style, text});
    };
    for (qsizetype i = 0; i < segments.size(); ++i) {
        const WordDiff::Segment &segment = segments.at(i);
        if (segment.kind == WordDiff::Kind::same) {
            append(DiffRun::Style::same, segment.text);
            continue;
        }
        const qsizetype split = trailingSpaceStart(segment.text);
        QString tail = segment.text.mid(split);
        if (segment.kind == WordDiff::Kind::removed && tail.isEmpty() && i + 1 < segments.size() &&
            segments.at(i + 1).kind == WordDiff::Kind::added)
            tail = u" "_s;
        append(segment.kind == WordDiff::Kind::removed ? DiffRun::Style::removedCore : DiffRun::Style::addedCore,
               segment.text.left(split));
        append(DiffRun::Style::tail, tail);
    }
    return result;
}

QTextCharFormat format(DiffRun::Style style) {
    QTextCharFormat format;
    switch (style) {
    case DiffRun::Style::same:
    case DiffRun::Style::tail:
        format.setForeground(white(0.92));
        break;
    case DiffRun::Style::removedCore:
        format.setForeground(white(0.4));
        format.setBackground(white(0.07));
        format.setFontStrikeOut(true);
        break;
    case DiffRun::Style::addedCore:
        format.setForeground(white(1));
        format.setBackground(QColor::fromRgbF(0.13f, 0.4f, 0.29f, 1));
        break;
    }
    return format;
}

void fill(QTextDocument &document, const QList<DiffRun> &runs) {
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // One edit: otherwise every insertion lays the paragraph out again to place the cursor.
    cursor.beginEditBlock();
    for (const DiffRun &run : runs)
        cursor.insertText(run.text, format(run.style));
    cursor.endEditBlock();
}

QList<Item> buttonRow(bool canUndo, bool hasConfigure) {
    QList<Item> items{Item::copyResult};
    if (!canUndo)
        items.append(Item::copyOriginal);
    if (hasConfigure)
        items.append(Item::settings);
    items.append(Item::spacer);
    if (canUndo)
        items.append(Item::undo);
    return items;
}

QString title(int changeCount) {
    return changeCount == 1 ? u"1 change"_s : QString::number(changeCount) + u" changes"_s;
}

std::optional<QPointF> placement(QSizeF size, std::optional<QRectF> anchor, QPointF pointer,
                                 const QList<Screen> &screens, std::optional<Screen> mainScreen) {
    const QPointF reference = anchor ? anchor->center() : pointer;
    std::optional<Screen> screen;
    // QRectF::contains leaves out no edge; the frame's top and right edges belong to the next screen.
    const auto it = std::find_if(screens.begin(), screens.end(), [&reference](const Screen &s) {
        return reference.x() >= s.frame.left() && reference.x() < s.frame.right() && reference.y() >= s.frame.top() &&
               reference.y() < s.frame.bottom();
    });
    if (it != screens.end())
        screen = *it;
    else
        screen = mainScreen;
    if (!screen)
        return std::nullopt;
    const QRectF vf = screen->visibleFrame;
    const double w = size.width();
    const double h = size.height();
    // Desktop space: y grows upwards, so QRectF's top() is the minimum y and bottom() the maximum.
    double x = (anchor ? anchor->center().x() : vf.center().x()) - w / 2;
    double y;
    if (!anchor)
        y = vf.top() + 24;
    else if (anchor->bottom() + 8 + h <= vf.bottom())
        y = anchor->bottom() + 8;
    else
        y = anchor->top() - 8 - h;
    x = std::max(x, vf.left() + 8);
    x = std::min(x, vf.right() - w - 8);
    y = std::max(y, vf.top() + 8);
    y = std::min(y, vf.bottom() - h - 8);
    return QPointF(x, y);
}

} // namespace ChangesLayout
