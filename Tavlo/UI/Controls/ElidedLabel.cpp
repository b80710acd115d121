#include "Tavlo/UI/Controls/ElidedLabel.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

QString ElidedLabel::oneLine(QString text) {
    for (QChar &c : text)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    return text;
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(parent) {
    QLabel::setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void ElidedLabel::setText(const QString &text) {
    // QLabel keeps the text (accessibility, text()); painting is ours
    QLabel::setText(text);
    m_line = oneLine(text);
    m_hint = QSize();
    updateGeometry();
    update();
}

QString ElidedLabel::shownText() const {
    return QFontMetricsF(font()).elidedText(m_line, Qt::ElideRight, contentsRect().width());
}

QSize ElidedLabel::sizeHint() const {
    if (!m_hint.isValid()) {
        const QFontMetricsF metrics(font());
        const QMargins margins = contentsMargins();
        auto *self = const_cast<ElidedLabel *>(this);
        self->m_hint = QSize(int(std::ceil(metrics.horizontalAdvance(m_line))) + margins.left() + margins.right(),
                             int(std::ceil(metrics.height())) + margins.top() + margins.bottom());
    }
    return m_hint;
}

QSize ElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidedLabel::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange) {
        m_hint = QSize();
        updateGeometry();
    }
    QLabel::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(contentsRect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shownText());
}
