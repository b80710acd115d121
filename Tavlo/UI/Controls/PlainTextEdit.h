#pragma once

#include <QPlainTextEdit>

class QMimeData;

// A QPlainTextEdit that takes a paste or a drop bringing no data as nothing. Qt 6.4 reads the
// first format of whatever it is handed without looking whether there is one, and an empty
// QMimeData is what its X11 clipboard gives when the clipboard's owner didn't answer in time:
// a paste then crashed the program. Every multi-line editor of ours is one of these.
class PlainTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PlainTextEdit(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
