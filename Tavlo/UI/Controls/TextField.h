#pragma once

#include <QLineEdit>

// A one-line field in the pages' rounded look: `card` fill, a 1-pixel `border` ring of radius 6,
// 13 px text, the placeholder in `soft`. The frame is off; the field paints its own.
class TextField : public QLineEdit {
    Q_OBJECT

public:
    static constexpr qreal radius = 6;
    static constexpr int fontSize = 13;
    static constexpr int height = 28;

    explicit TextField(QWidget *parent = nullptr);

    // Sets the text only when it differs, so the caret and the undo history stay.
    void setTextKeepingCaret(const QString &text);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // A drop that brings no data is no drop (Qt's own handling reads it without looking).
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void applyColours();
};
