#include "Tavlo/UI/Controls/PlainTextEdit.h"

#include <QMimeData>

namespace {

bool bringsData(const QMimeData *source) { return source && !source->formats().isEmpty(); }

} // namespace

PlainTextEdit::PlainTextEdit(QWidget *parent) : QPlainTextEdit(parent) {}

bool PlainTextEdit::canInsertFromMimeData(const QMimeData *source) const {
    return bringsData(source) && QPlainTextEdit::canInsertFromMimeData(source);
}

void PlainTextEdit::insertFromMimeData(const QMimeData *source) {
    if (bringsData(source))
        QPlainTextEdit::insertFromMimeData(source);
}
