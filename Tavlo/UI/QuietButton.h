#pragma once

#include <QAbstractButton>

// The secondary button: medium 13 in `ink` at 0.85, 0.5 while pressed, no fill; the whole
// rectangle takes clicks. Disabled, the whole button is drawn at 0.4.
class QuietButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit QuietButton(QWidget *parent = nullptr);
    explicit QuietButton(const QString &text, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
};
