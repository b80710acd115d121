#include "Tavlo/UI/PlainLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

using namespace Qt::StringLiterals;

PlainLabel::PlainLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    QLabel::setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
}

void PlainLabel::setText(const QString &text) {
    m_fullText = text;
    refresh();
}

void PlainLabel::setMaximumLines(int lines) {
    m_maximumLines = std::max(0, lines);
    refresh();
}

void PlainLabel::setSelectable(bool selectable) {
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction);
}

QString PlainLabel::shownText(int width) const {
    if (m_maximumLines <= 0 || width <= 0)
        return m_fullText;
    const QFontMetrics metrics(font());
    QString shown;
    int lineCount = 0;
    const QStringList paragraphs = m_fullText.split(u'\n');
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString &paragraph = paragraphs.at(p);
        QTextLayout layout(paragraph, font());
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
            const QString text = paragraph.mid(line.textStart(), line.textLength());
            const bool lastParagraphLine = line.textStart() + line.textLength() >= paragraph.size();
            const bool moreAfter = !lastParagraphLine || p + 1 < paragraphs.size();
            if (lineCount == m_maximumLines && moreAfter) {
                layout.endLayout();
                const QString rest = paragraph.mid(line.textStart()).trimmed() + u"…"_s;
                shown += metrics.elidedText(rest, Qt::ElideRight, width);
                if (!shown.endsWith(u'…'))
                    shown += u'…';
                return shown;
            }
            shown += text;
        }
        layout.endLayout();
        if (p + 1 < paragraphs.size())
            shown += u'\n';
    }
    return m_fullText;
}

void PlainLabel::refresh() { QLabel::setText(shownText(contentsRect().width())); }

int PlainLabel::heightForWidth(int width) const {
    const int inner = width - contentsMargins().left() - contentsMargins().right();
    const QFontMetrics metrics(font());
    const QRect bounds = metrics.boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap, shownText(inner));
    int height = bounds.height();
    if (m_maximumLines > 0)
        height = std::min(height, m_maximumLines * metrics.lineSpacing());
    return height + contentsMargins().top() + contentsMargins().bottom();
}

QSize PlainLabel::sizeHint() const {
    const QSize base = QLabel::sizeHint();
    return {base.width(), heightForWidth(base.width())};
}

QSize PlainLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void PlainLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    if (m_maximumLines > 0 && event->size().width() != event->oldSize().width())
        refresh();
}
