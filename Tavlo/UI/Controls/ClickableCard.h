#pragma once

#include "Tavlo/UI/Controls/CardFrame.h"

#include <QString>

#include <functional>

class QVBoxLayout;

// A card of the Transforms grid: a column 10 apart, padded 16, at least 110 high, whose whole
// rectangle is a button; its outline shows the hover while the pointer is over it.
class ClickableCard : public CardFrame {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int spacing = 10;
    static constexpr int minimumHeight = 110;

    ClickableCard(std::function<void()> action, QWidget *parent = nullptr);

    // Clicks the card, as a press and release inside it does.
    void click();

protected:
    QVBoxLayout *column() const { return m_column; }

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_action;
    QVBoxLayout *m_column;
    bool m_pressed = false;
};

// A symbol centred on a rounded `panel` tile (30 × 30, radius 8 on the cards).
class IconTile final : public QWidget {
    Q_OBJECT

public:
    IconTile(const QString &symbol, int side, qreal radius, int symbolSize, QWidget *parent = nullptr);
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    // Round tiles (the how-it-works steps) use half the side.
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_side;
    qreal m_radius;
    int m_symbolSize;
};
