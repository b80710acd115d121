#pragma once

#include <QWidget>

// A raised card behind its children: `card` fill with a radius of 14 and a 1-pixel outline, `ink`
// at 0.35 while hovered, else `border`. The hover state is the caller's.
class CardFrame : public QWidget {
    Q_OBJECT

public:
    explicit CardFrame(QWidget *parent = nullptr);

    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_hovered = false;
};
