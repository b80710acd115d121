#pragma once

#include <QWidget>

class FrameTicker;
class QVBoxLayout;
class Switch;

// A Style page card with a switch: a column 10 apart for the card's title, description and
// sample, and beside it the switch at the top right, 16 apart and padded 16 on the card surface.
class SwitchCard : public QWidget {
    Q_OBJECT

public:
    Switch *toggle() const { return m_switch; }

protected:
    // `label` names the switch to assistive technologies.
    SwitchCard(FrameTicker &ticker, const QString &label, QWidget *parent);

    QVBoxLayout *column() const { return m_column; }

    void paintEvent(QPaintEvent *event) override;

private:
    Switch *m_switch;
    QVBoxLayout *m_column;
};
