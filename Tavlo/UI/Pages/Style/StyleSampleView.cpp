#include "Tavlo/UI/Pages/Style/StyleSampleView.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/TextLines.h"
#include "Tavlo/UI/Controls/TextMeasures.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int senderSize = 11;
constexpr int senderGap = 8;
constexpr qreal capsuleWidth = 2;

QColor tinted(Theme::Role role, qreal alpha) {
    QColor c = Theme::color(role);
    c.setAlphaF(float(alpha));
    return c;
}

} // namespace

StyleSampleView::StyleSampleView(Look look, Source source, QWidget *parent)
    : QWidget(parent), m_look(look), m_source(std::move(source)) {
    setObjectName(u"sample"_s);
    QFont f = Theme::font(look == Look::cleanup ? 12 : 13);
    f.setItalic(look == Look::cleanup);
    setFont(f);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    refresh();
}

StyleSampleView::Look StyleSampleView::look(StyleContext context) {
    switch (context) {
    case StyleContext::personal:
        return Look::bubble;
    case StyleContext::work:
        return Look::chat;
    case StyleContext::email:
        return Look::mail;
    case StyleContext::other:
        return Look::plain;
    }
    return Look::plain;
}

StyleSamples::Colours StyleSampleView::colours() {
    return {Theme::color(Theme::Role::ink), Theme::color(Theme::Role::accent), Theme::color(Theme::Role::highlight)};
}

void StyleSampleView::setHighlight(bool on, double strength) {
    strength = on ? std::clamp(strength, 0.0, 1.0) : 1.0;
    if (on == m_highlight && strength == m_strength)
        return;
    const bool changed = on != m_highlight;
    m_highlight = on;
    m_strength = strength;
    if (changed)
        refresh();
    else
        update();
}

void StyleSampleView::refresh() {
    const QString text = styled().text;
    if (text != m_text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
    }
    update();
}

StyleSamples::Styled StyleSampleView::styled() const {
    return m_source ? m_source(m_highlight, colours()) : StyleSamples::Styled{};
}

QMargins StyleSampleView::padding() const {
    switch (m_look) {
    case Look::bubble:
    case Look::box:
        return {12, 12, 12, 12};
    case Look::cleanup:
        return {10, 10, 10, 10};
    case Look::chat:
        return {10, 0, 0, 0};
    case Look::mail:
    case Look::plain:
        return {};
    }
    return {};
}

int StyleSampleView::header() const {
    if (m_look != Look::mail)
        return 0;
    return QFontMetrics(Theme::font(senderSize)).height() + senderGap;
}

QString StyleSampleView::laidOut(QString text) {
    // A text layout breaks lines only at a line separator; a sample's paragraphs are kept (one
    // unit for another, so the styled spans still point at their characters)
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

qreal StyleSampleView::layOut(QTextLayout &layout, qreal width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    return layOutLines(layout, width);
}

int StyleSampleView::heightForWidth(int width) const {
    static constexpr char kind[] = "StyleSampleView";
    const QMargins m = padding();
    const int inner = qMax(1, width - m.left() - m.right());
    const QString text = laidOut(m_text);
    const int lines = TextMeasures::measure(kind, text, font(), inner, [&] {
        QTextLayout layout(text, font());
        return int(std::ceil(layOut(layout, inner)));
    });
    return lines + m.top() + m.bottom() + header();
}

QSize StyleSampleView::sizeHint() const { return {300, heightForWidth(300)}; }

QSize StyleSampleView::minimumSizeHint() const {
    // One line: the height at a given width comes from heightForWidth, and a minimum measured at
    // a narrow width would make a row of cards far taller than its text.
    const QMargins m = padding();
    return {80, QFontMetrics(font()).height() + m.top() + m.bottom() + header()};
}

void StyleSampleView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    switch (m_look) {
    case Look::bubble:
        painter.fillPath(Theme::roundedRect(area, 12), tinted(Theme::Role::accent, 0.10));
        break;
    case Look::box:
        painter.fillPath(Theme::roundedRect(area, 12), tinted(Theme::Role::accent, 0.08));
        break;
    case Look::cleanup:
        painter.fillPath(Theme::roundedRect(area, 10), tinted(Theme::Role::accent, 0.08));
        break;
    case Look::chat:
        painter.fillPath(Theme::roundedRect(QRectF(0, 0, capsuleWidth, area.height()), capsuleWidth / 2),
                         tinted(Theme::Role::accent, 0.5));
        break;
    case Look::mail: {
        const QFont small = Theme::font(senderSize);
        const int line = QFontMetrics(small).height();
        const QColor soft = Theme::color(Theme::Role::soft);
        painter.drawPixmap(0, 0, SymbolIcon::pixmap(u"person.crop.circle"_s, line, soft, devicePixelRatioF()));
        painter.setFont(small);
        painter.setPen(soft);
        painter.drawText(QRectF(line + 4, 0, area.width() - line - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                         u"Alex Doe"_s);
        break;
    }
    case Look::plain:
        break;
    }

    const StyleSamples::Styled shown = styled();
    const StyleSamples::Colours now = colours();
    QTextLayout layout(laidOut(shown.text), font());
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(shown.spans.size());
    for (const StyleSamples::Span &span : shown.spans) {
        QTextLayout::FormatRange range;
        range.start = int(span.start);
        range.length = int(span.length);
        range.format.setForeground(Theme::mix(now.ink, span.colour, m_strength));
        if (span.background.isValid()) {
            QColor wash = span.background;
            wash.setAlphaF(float(wash.alphaF() * m_strength));
            range.format.setBackground(wash);
        }
        range.format.setFontStrikeOut(span.strike);
        formats.append(range);
    }
    layout.setFormats(formats);
    const QMargins m = padding();
    layOut(layout, qMax(1, width() - m.left() - m.right()));
    painter.setPen(now.ink);
    layout.draw(&painter, QPointF(m.left(), m.top() + header()));
}
