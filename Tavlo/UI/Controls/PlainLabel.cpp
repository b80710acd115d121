#include "Tavlo/UI/Controls/PlainLabel.h"

#include "Tavlo/UI/Controls/TextMeasures.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

#include <utility>

using namespace Qt::StringLiterals;

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    QLabel::setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

void PlainLabel::setText(const QString &text) {
    if (text == m_fullText && !text.isEmpty())
        return;
    m_fullText = text;
    forgetMeasures();
    refresh();
}

void PlainLabel::setMaximumLines(int lines) {
    m_maximumLines = std::max(0, lines);
    forgetMeasures();
    refresh();
}

void PlainLabel::forgetMeasures() {
    m_measures = Measures();
    m_measures.wordWrap = wordWrap();
    m_measures.margins = contentsMargins();
}

PlainLabel::Measures &PlainLabel::measures() const {
    if (m_measures.wordWrap != wordWrap() || m_measures.margins != contentsMargins())
        const_cast<PlainLabel *>(this)->forgetMeasures();
    return m_measures;
}

void PlainLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        forgetMeasures();
    QLabel::changeEvent(event);
}

void PlainLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

QString PlainLabel::shownText(int width) const { return cut(m_fullText, font(), width, m_maximumLines); }

namespace {

constexpr char cutKind[] = "PlainLabel::cut";

QString cutAnew(const QString &text, const QFont &font, int width, int maximumLines);

} // namespace

QString PlainLabel::cut(const QString &text, const QFont &font, int width, int maximumLines) {
    if (maximumLines <= 0 || width <= 0)
        return text;
    return TextMeasures::shown(cutKind, text, font, width, maximumLines,
                               [&] { return cutAnew(text, font, width, maximumLines); });
}

namespace {

QString cutAnew(const QString &text, const QFont &font, int width, int maximumLines) {
    const QFontMetrics metrics(font);
    QString shown;
    int lineCount = 0;
    const QStringList paragraphs = text.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            ++lineCount;
            const QString lineText = paragraph.mid(line.textStart(), line.textLength());
            const bool lastParagraphLine = line.textStart() + line.textLength() >= paragraph.size();
            const bool moreAfter = !lastParagraphLine || p + 1 < paragraphs.size();
            if (lineCount == maximumLines && moreAfter) {
                layout.endLayout();
                const QString rest = paragraph.mid(line.textStart()).trimmed() + u"…"_s;
                shown += metrics.elidedText(rest, Qt::ElideRight, width);
                if (!shown.endsWith(u'…'))
                    shown += u'…';
                return shown;
            }
            shown += lineText;
        }
        layout.endLayout();
        if (p + 1 < paragraphs.size())
            shown += u'\n';
    }
    return text;
}

} // namespace

void PlainLabel::refresh() {
    // Until a layout gives a child label its width, any cut would be for a width it never has:
    // the first resize cuts it.
    const bool waiting = m_maximumLines > 0 && parentWidget() && !testAttribute(Qt::WA_Resized);
    m_shownWidth = waiting ? -1 : contentsRect().width();
    const QString shown = waiting ? m_fullText : shownText(m_shownWidth);
    if (shown == text() && !shown.isEmpty())
        return;
    QLabel::setText(shown);
    // what the label itself measures follows the text shown
    m_measures.hint = QSize();
    m_measures.minimumHeight = -1;
}

int PlainLabel::heightForWidth(int width) const {
    Measures &kept = measures();
    if (kept.width == width)
        return kept.height;
    if (kept.previousWidth == width) {
        std::swap(kept.width, kept.previousWidth);
        std::swap(kept.height, kept.previousHeight);
        return kept.height;
    }
    const int inner = width - contentsMargins().left() - contentsMargins().right();
    const QFontMetrics metrics(font());
    const QRect bounds =
        TextMeasures::boundingRect(font(), QRect(0, 0, inner, 100000), Qt::TextWordWrap, shownText(inner));
    int height = bounds.height();
    if (m_maximumLines > 0)
        height = std::min(height, m_maximumLines * metrics.lineSpacing());
    kept.previousWidth = kept.width;
    kept.previousHeight = kept.height;
    kept.width = width;
    kept.height = height + contentsMargins().top() + contentsMargins().bottom();
    return kept.height;
}

QSize PlainLabel::sizeHint() const {
    Measures &kept = measures();
    if (!kept.hint.isValid()) {
        // QLabel's own hint measures the text three times over; one unwrapped pass gives the
        // natural width, which wrapped text caps at 80 average characters as QLabel does
        const QFontMetrics metrics(font());
        const QRect lines = TextMeasures::boundingRect(font(), QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX),
                                                       Qt::AlignLeft | Qt::TextExpandTabs, text());
        int width = lines.width();
        if (wordWrap())
            width = std::min(width, 80 * metrics.averageCharWidth());
        width += contentsMargins().left() + contentsMargins().right();
        kept.minimumHeight = lines.height() + contentsMargins().top() + contentsMargins().bottom();
        kept.hint = QSize(width, heightForWidth(width));
        kept.minimumHeight = std::min(kept.minimumHeight, kept.hint.height());
    }
    return kept.hint;
}

QSize PlainLabel::minimumSizeHint() const {
    sizeHint(); // measures both
    return {0, m_measures.minimumHeight};
}

void PlainLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    if (m_maximumLines > 0 && contentsRect().width() != m_shownWidth)
        refresh();
}
