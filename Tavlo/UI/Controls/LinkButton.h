#pragma once

#include <QPushButton>

// A flat button that reads as a link: its text in `accent`, no bezel, a pointing hand.
class LinkButton : public QPushButton {
    Q_OBJECT

public:
    explicit LinkButton(const QString &text, QWidget *parent = nullptr, int fontSize = 13);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
