#pragma once

#include <QColor>
#include <QWidget>

// The mark as a view for the pages: fitted into the space offered at 712 : 330.
class LogoView : public QWidget {
    Q_OBJECT

public:
    explicit LogoView(QColor colour, double weight = 1, QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }
    // For views that follow the appearance: the mark is drawn in the new colour at once.
    void setColour(const QColor &colour);
    double weight() const { return m_weight; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // The width that keeps the mark's proportion at `height`.
    static double widthForHeight(double height);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    double m_weight;
};
