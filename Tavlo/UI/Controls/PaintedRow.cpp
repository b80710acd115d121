#include "Tavlo/UI/Controls/PaintedRow.h"

#include "Tavlo/UI/Controls/ElidedLabel.h"
#include "Tavlo/UI/Controls/PlainLabel.h"
#include "Tavlo/UI/Controls/TextMeasures.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// pixels beyond the natural width from which a text is known not to wrap
constexpr int wrapSlack = 3;

QAccessibleInterface *accessibleRow(const QString &className, QObject *object) {
    if (className != QLatin1StringView(PaintedRow::staticMetaObject.className()) || !object || !object->isWidgetType())
        return nullptr;
    // a row without buttons is a plain widget to the tools
    PaintedButtons &buttons = static_cast<PaintedRow *>(object)->buttons();
    return buttons.count() > 0 ? buttons.accessibleHost() : nullptr;
}

} // namespace

void PaintedRow::Part::setGeometry(const QRect &rect) {
    // what a widget's layout item does with the cell it is given
    QSize size = rect.size().boundedTo(maximum);
    const Qt::Alignment aligned = alignment();
    if (aligned & Qt::AlignHorizontal_Mask)
        size.setWidth(std::min(size.width(), hint.width()));
    if (aligned & Qt::AlignVertical_Mask)
        size.setHeight(std::min(size.height(), heightFor ? heightFor(size.width()) : hint.height()));
    int x = rect.x();
    int y = rect.y();
    if (aligned & Qt::AlignRight)
        x += rect.width() - size.width();
    else if (!(aligned & Qt::AlignLeft))
        x += (rect.width() - size.width()) / 2;
    if (aligned & Qt::AlignBottom)
        y += rect.height() - size.height();
    else if (!(aligned & Qt::AlignTop))
        y += (rect.height() - size.height()) / 2;
    m_rect = QRect(std::max(x, 0), std::max(y, 0), size.width() + std::min(x, 0), size.height() + std::min(y, 0));
}

PaintedRow::PaintedRow(QWidget *parent) : QWidget(parent), m_parts(std::make_unique<QHBoxLayout>()), m_buttons(*this) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleRow);
        return true;
    }();
    Q_UNUSED(installed);
}

PaintedRow::~PaintedRow() = default;

// A row whose height follows its width is placed by its height for the width it is given; its
// hint's height is the parts' own, which spares measuring every text at one more width.
QSize PaintedRow::sizeHint() const { return m_parts->sizeHint(); }

QSize PaintedRow::minimumSizeHint() const { return m_parts->minimumSize(); }

bool PaintedRow::hasHeightForWidth() const { return m_parts->hasHeightForWidth(); }

int PaintedRow::heightForWidth(int width) const {
    if (!m_parts->hasHeightForWidth())
        return -1;
    for (const KeptHeight &kept : m_heights)
        if (kept.width == width)
            return kept.height;
    KeptHeight &kept = m_heights[m_nextHeight];
    m_nextHeight = (m_nextHeight + 1) % m_heights.size();
    kept = {width, m_parts->heightForWidth(width)};
    return kept.height;
}

void PaintedRow::partsChanged() {
    m_heights.fill(KeptHeight());
    m_parts->invalidate();
    updateGeometry();
    // a row not laid out yet is placed by its first resize
    if (testAttribute(Qt::WA_Resized)) {
        place();
        update();
    }
}

bool PaintedRow::event(QEvent *event) { return m_buttons.event(event) || QWidget::event(event); }

bool PaintedRow::focusNextPrevChild(bool next) {
    return m_buttons.focusNextPrevChild(next) || QWidget::focusNextPrevChild(next);
}

void PaintedRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

void PaintedRow::place() { m_parts->setGeometry(rect()); }

void PaintedRow::paintPart(QPainter &painter, const QRect &rect, const std::function<void(const QRect &)> &paint) {
    if (rect.isEmpty())
        return;
    // as a child widget of that size would paint: from its own origin, clipped to itself
    painter.save();
    painter.translate(rect.topLeft());
    const QRect local(QPoint(0, 0), rect.size());
    painter.setClipRect(local, Qt::IntersectClip);
    paint(local);
    painter.restore();
}

namespace {

// Characters of a paragraph kept for lines of the longest row, lines that wrap several times over
// before it runs out.
constexpr qsizetype keptParagraph = 4096;

// The first `lines` paragraphs of `text`, each up to `keptParagraph` characters, and, when that
// left something out, a last paragraph of an ellipsis: cut to `lines` lines, that shows as the
// whole text does, ending in an ellipsis. A text that short is itself.
QString head(const QString &text, int lines) {
    if (text.size() <= keptParagraph)
        return text;
    QString out;
    bool left = false; // something of the text isn't in `out`
    qsizetype at = 0;
    for (int line = 0; line < lines; ++line) {
        if (line > 0)
            out += u'\n';
        const qsizetype end = text.indexOf(u'\n', at);
        const qsizetype stop = end < 0 ? text.size() : end;
        out += QStringView(text).mid(at, std::min(stop - at, keptParagraph));
        left = left || stop - at > keptParagraph;
        if (end < 0)
            return left ? out + u"\n\u2026"_s : text;
        at = end + 1;
    }
    return out + u"\n\u2026"_s;
}

} // namespace

namespace {

// How far past a line's natural width its last glyphs reach (their negative right bearings, less
// the advances after them), for the line that reaches furthest; the slack for a glyph outside the
// basic plane.
int overhang(const QFont &font, const QString &text) {
    const QFontMetricsF metrics(font);
    qreal furthest = 0;
    for (qsizetype end = text.size();;) {
        const qsizetype start = end > 0 ? text.lastIndexOf(u'\n', end - 1) + 1 : 0;
        // the last few glyphs: one further back reaches past a glyph's width only rarely
        qreal after = 0;
        for (qsizetype i = end - 1; i >= std::max(start, end - 3); --i) {
            const QChar c = text.at(i);
            if (c.isSurrogate())
                return wrapSlack;
            furthest = std::max(furthest, -metrics.rightBearing(c) - after);
            after += metrics.horizontalAdvance(c);
        }
        if (start == 0)
            break;
        end = start - 1;
    }
    return int(std::ceil(furthest));
}

} // namespace

void WrappedText::set(const QString &text, const QFont &font, int maximumLines) {
    m_text = text;
    m_measured = maximumLines > 0 ? head(text, maximumLines) : text;
    m_font = font;
    m_maximumLines = maximumLines;
    m_hint = QSize();
    m_minimumHeight = -1;
    m_naturalWidth = -1;
    m_kept.fill(Kept());
}

const WrappedText::Kept &WrappedText::at(int width) const {
    for (const Kept &kept : m_kept)
        if (kept.width == width)
            return kept;
    Kept &kept = m_kept[m_next];
    m_next = (m_next + 1) % m_kept.size();
    kept.width = width;
    // Lines that fit their room as they are wrap nowhere and lose nothing: they measure as the
    // unwrapped text does, which is measured once. Wrapping counts a glyph's reach past its
    // advance, which the natural width doesn't: the room must hold that too (a layout asks at the
    // natural width itself, its hint's).
    measureUnwrapped();
    if (m_fitsUnwrapped && width >= m_naturalWidth + m_overhang) {
        kept.shown = m_measured;
        kept.height = m_unwrappedHeight;
        return kept;
    }
    const QFontMetrics metrics(m_font);
    kept.shown = PlainLabel::cut(m_measured, m_font, width, m_maximumLines);
    kept.height = metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, kept.shown).height();
    if (m_maximumLines > 0)
        kept.height = std::min(kept.height, m_maximumLines * metrics.lineSpacing());
    return kept;
}

int WrappedText::heightForWidth(int width) const { return at(width).height; }

QString WrappedText::shownAt(int width) const { return at(width).shown; }

void WrappedText::measureUnwrapped() const {
    if (m_naturalWidth >= 0)
        return;
    const QFontMetrics metrics(m_font);
    const QSize lines = TextMeasures::unwrapped(m_font, m_measured);
    m_naturalWidth = lines.width();
    m_linesHeight = lines.height();
    m_unwrappedHeight =
        m_maximumLines > 0 ? std::min(lines.height(), m_maximumLines * metrics.lineSpacing()) : lines.height();
    // tabs measure differently wrapped and unwrapped, other breaks split lines where the cut
    // doesn't, and more lines than shown are cut
    const bool plainBreaks = std::none_of(m_measured.begin(), m_measured.end(), [](QChar c) {
        return c == u'\t' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    m_fitsUnwrapped = plainBreaks && (m_maximumLines <= 0 || m_measured.count(u'\n') < m_maximumLines);
    m_overhang = m_fitsUnwrapped ? overhang(m_font, m_measured) : wrapSlack;
}

QSize WrappedText::sizeHint() const {
    if (!m_hint.isValid()) {
        // the natural width, capped at 80 average characters as a wrapping label does
        measureUnwrapped();
        const int width = std::min(m_naturalWidth, 80 * QFontMetrics(m_font).averageCharWidth());
        // Only a layout's own sizes use the hint's height, never the rows' places (those follow
        // the heights for the widths given): the unwrapped height stands in for a text that fits.
        m_hint = QSize(width, m_fitsUnwrapped && width == m_naturalWidth ? m_unwrappedHeight : heightForWidth(width));
        m_minimumHeight = std::min(m_linesHeight, m_hint.height());
    }
    return m_hint;
}

QSize WrappedText::minimumSizeHint() const {
    sizeHint(); // measures both
    return {0, m_minimumHeight};
}

void WrappedText::paint(QPainter &painter, const QWidget &widget, const QRect &rect, const QPalette &palette,
                        QPalette::ColorRole role) const {
    const QString shown = shownAt(rect.width());
    const Qt::LayoutDirection direction = shown.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
    const Qt::Alignment align = QStyle::visualAlignment(
        direction, Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextExpandTabs | Qt::TextWordWrap));
    const int flags = int(align) | (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
    painter.setFont(m_font);
    widget.style()->drawItemText(&painter, rect, flags, palette, widget.isEnabled(), shown, role);
}

void OneLineText::set(const QString &text, const QFont &font) {
    m_text = text;
    m_line = ElidedLabel::oneLine(text);
    m_font = font;
    m_shownWidth = -1;
    const QFontMetricsF metrics(font);
    m_hint = QSize(int(std::ceil(TextMeasures::advance(font, m_line))), int(std::ceil(metrics.height())));
}

QString OneLineText::shownAt(int width) const {
    if (width != m_shownWidth) {
        m_shown = QFontMetricsF(m_font).elidedText(m_line, Qt::ElideRight, width);
        m_shownWidth = width;
    }
    return m_shown;
}

void OneLineText::paint(QPainter &painter, const QRect &rect, const QColor &colour) const {
    painter.setFont(m_font);
    painter.setPen(colour);
    painter.drawText(QRectF(rect), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownAt(rect.width()));
}
