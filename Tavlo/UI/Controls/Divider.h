#pragma once

#include <QWidget>

// A 1-pixel hairline in `border` across a card, starting `inset` from its leading edge.
class Divider final : public QWidget {
    Q_OBJECT

public:
    explicit Divider(int inset, QWidget *parent = nullptr);

    int inset() const { return m_inset; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_inset;
};
