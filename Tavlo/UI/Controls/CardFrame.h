#pragma once

#include <QWidget>

// A raised card around its children: `card` fill behind them with a radius of 14, and over them a
// 1-pixel outline, `ink` at 0.35 while hovered, else `border`. The hover state is the caller's.
class CardFrame : public QWidget {
    Q_OBJECT

public:
    explicit CardFrame(QWidget *parent = nullptr);

    void setHovered(bool hovered);
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    class Outline;

    bool m_hovered = false;
    Outline *m_outline = nullptr;
};
