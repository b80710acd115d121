#include "Tavlo/UI/Controls/PlaceholderTextEdit.h"

#include "Tavlo/UI/Controls/Theme.h"
#include "Tavlo/UI/Controls/ThemeScrollBars.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>

PlaceholderTextEdit::PlaceholderTextEdit(QWidget *parent)
    : PlainTextEdit(parent), m_placeholder(new QLabel(viewport())) {
    setFrameShape(QFrame::NoFrame);
    ThemeScrollBars::apply(this);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::color(Theme::Role::ink));
    colours.setColor(QPalette::PlaceholderText, Theme::color(Theme::Role::soft));
    setPalette(colours);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    setFontSize(13);
    setContentInset(8);
    connect(this, &QPlainTextEdit::textChanged, this, &PlaceholderTextEdit::updatePlaceholder);
    updatePlaceholder();
}

void PlaceholderTextEdit::setPlaceholder(const QString &text) { m_placeholder->setText(text); }

QString PlaceholderTextEdit::placeholder() const { return m_placeholder->text(); }

void PlaceholderTextEdit::setPlaceholderInsets(const QMargins &insets) {
    m_placeholderInsets = insets;
    placePlaceholder();
}

void PlaceholderTextEdit::setContentInset(int inset) {
    setViewportMargins(inset, inset, inset, inset);
    placePlaceholder();
}

void PlaceholderTextEdit::setFontSize(int px) {
    setFont(Theme::font(px));
    m_placeholder->setFont(Theme::font(px));
    placePlaceholder();
}

void PlaceholderTextEdit::setCornerRadius(qreal cornerRadius) {
    m_radius = cornerRadius;
    update();
}

void PlaceholderTextEdit::setFocusStroke(std::optional<QColor> colour) {
    m_focusStroke = std::move(colour);
    update();
}

void PlaceholderTextEdit::updatePlaceholder() {
    // only an empty document shows it: a space is text
    m_placeholder->setVisible(document()->characterCount() <= 1);
}

void PlaceholderTextEdit::placePlaceholder() {
    // the document's own margin puts the first line this far in
    const int margin = int(document()->documentMargin());
    const QRect area = viewport()->rect().adjusted(margin, margin, -margin, -margin);
    m_placeholder->setGeometry(area.marginsRemoved(m_placeholderInsets));
}

void PlaceholderTextEdit::resizeEvent(QResizeEvent *event) {
    PlainTextEdit::resizeEvent(event);
    placePlaceholder();
}

void PlaceholderTextEdit::focusInEvent(QFocusEvent *event) {
    PlainTextEdit::focusInEvent(event);
    update();
    emit focusChanged(true);
}

void PlaceholderTextEdit::focusOutEvent(QFocusEvent *event) {
    PlainTextEdit::focusOutEvent(event);
    update();
    emit focusChanged(false);
}

bool PlaceholderTextEdit::event(QEvent *event) {
    // The scroll area paints its own frame here (the viewport paints in paintEvent): the card
    // and its ring take the frame's place, around the viewport's inset.
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        const QRectF bounds = QRectF(rect());
        Theme::fillRoundedRect(painter, bounds, m_radius, Theme::color(Theme::Role::card));
        const QColor ring = hasFocus() && m_focusStroke ? *m_focusStroke : Theme::color(Theme::Role::border);
        Theme::strokeInside(painter, bounds, m_radius, ring);
        return true;
    }
    return PlainTextEdit::event(event);
}
