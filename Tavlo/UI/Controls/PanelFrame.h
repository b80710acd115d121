#pragma once

#include <QWidget>

// An inset panel behind its children: `panel` fill with a radius of 12, no outline.
class PanelFrame : public QWidget {
    Q_OBJECT

public:
    explicit PanelFrame(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
