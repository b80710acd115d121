#include "Tavlo/UI/Controls/TextField.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QPainter>

namespace {

bool bringsData(const QDropEvent *event) { return event->mimeData() && !event->mimeData()->formats().isEmpty(); }

} // namespace

TextField::TextField(QWidget *parent) : QLineEdit(parent) {
    setFrame(false);
    setFont(Theme::font(fontSize));
    setTextMargins(8, 0, 8, 0);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColours();
}

void TextField::setTextKeepingCaret(const QString &value) {
    if (text() != value)
        setText(value);
}

QSize TextField::sizeHint() const { return {QLineEdit::sizeHint().width(), height}; }

void TextField::applyColours() {
    QPalette colours = palette();
    // The ring and fill are painted below; the line edit draws only text over a clear base.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Theme::color(Theme::Role::ink));
    colours.setColor(QPalette::PlaceholderText, Theme::color(Theme::Role::soft));
    setPalette(colours);
}

void TextField::changeEvent(QEvent *event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        // Follow a change of appearance; our own setPalette comes back here once, then matches.
        const QColor ink = Theme::color(Theme::Role::ink);
        if (palette().color(QPalette::Text) != ink ||
            palette().color(QPalette::PlaceholderText) != Theme::color(Theme::Role::soft))
            applyColours();
    }
    QLineEdit::changeEvent(event);
}

void TextField::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        const QRectF bounds = QRectF(rect());
        Theme::fillRoundedRect(painter, bounds, radius, Theme::color(Theme::Role::card));
        Theme::strokeInside(painter, bounds, radius, Theme::color(Theme::Role::border));
    }
    QLineEdit::paintEvent(event);
}

void TextField::dragEnterEvent(QDragEnterEvent *event) {
    if (!bringsData(event)) {
        event->ignore();
        return;
    }
    QLineEdit::dragEnterEvent(event);
}

void TextField::dragMoveEvent(QDragMoveEvent *event) {
    if (!bringsData(event)) {
        event->ignore();
        return;
    }
    QLineEdit::dragMoveEvent(event);
}

void TextField::dropEvent(QDropEvent *event) {
    if (!bringsData(event)) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}
