#pragma once

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace PasteProbe {

// The text a text control holds; null for any other widget.
inline QString textOf(QWidget &widget) {
    if (auto *line = qobject_cast<QLineEdit *>(&widget))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(&widget))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(&widget))
        return rich->toPlainText();
    return QString();
}

// Every text control under `root` (a QLineEdit, QPlainTextEdit or QTextEdit, read-only ones too).
inline QList<QWidget *> textControlsUnder(QWidget &root) {
    QList<QWidget *> found;
    for (QWidget *widget : root.findChildren<QWidget *>())
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget) ||
            qobject_cast<QTextEdit *>(widget))
            found.append(widget);
    return found;
}

// Hands `control` every paste that brings no data: the paste key over a clipboard item with
// nothing in it (what Qt's X11 clipboard gives when the owner didn't answer in time), and drags
// and drops of such an item and of none. Qt 6.4 reads the first format of what it is given
// without looking, so an unguarded control ends the process here. Holds when the control's text
// stayed as it was.
inline ::testing::AssertionResult takesPastesOfNothingAsNothing(QWidget &control) {
    const QString before = textOf(control);
    control.setFocus();
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    QApplication::sendEvent(&control, &paste);
    QKeyEvent shiftInsert(QEvent::KeyPress, Qt::Key_Insert, Qt::ShiftModifier);
    QApplication::sendEvent(&control, &shiftInsert);
    QGuiApplication::clipboard()->clear();
    QApplication::sendEvent(&control, &paste);

    // drops arrive at a scroll area's viewport
    auto *area = qobject_cast<QAbstractScrollArea *>(&control);
    QWidget &target = area ? *area->viewport() : control;
    const QPointF inside = QRectF(target.rect()).center();
    const QMimeData empty;
    for (const QMimeData *data : {&empty, static_cast<const QMimeData *>(nullptr)}) {
        QDragEnterEvent enter(inside.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDragMoveEvent move(inside.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &move);
        QDropEvent drop(inside, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
    }
    const QString after = textOf(control);
    if (after != before)
        return ::testing::AssertionFailure()
               << control.metaObject()->className() << " \"" << control.objectName().toStdString() << "\" went from \""
               << before.toStdString() << "\" to \"" << after.toStdString() << '"';
    return ::testing::AssertionSuccess();
}

} // namespace PasteProbe
