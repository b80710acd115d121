#pragma once

#include "Base/FrameTicker.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

// Five bars that rise and fall in turn, each 0.1 s behind the one on its left: the sign that
// something is under way. It draws from the shared ticker's time alone, so every wave on screen
// moves in step, and it takes frames only while visible.
class CalmWave : public QWidget {
    Q_OBJECT

public:
    static constexpr int barCount = 5;
    static constexpr double barWidth = 3;
    static constexpr double barHeight = 16;
    static constexpr double spacing = 3;
    static constexpr double frameHeight = 18;

    explicit CalmWave(QList<QColor> colours, FrameTicker &ticker, QWidget *parent = nullptr);

    // The bar colour when none is given.
    static QColor lilac();
    // Violet, pink and amber, for the transform editor.
    static QList<QColor> magic();

    // Bar i's vertical scale at time t: between a quarter and full height once a second.
    static double barScale(double t, int i);
    // The colour of bar i among n colours; -1 for none given (the bar is lilac).
    static int colorIndex(int i, int n);

    QColor colorAt(int i) const;
    const QList<QColor> &colours() const { return m_colours; }

    // The bars at time t, centred in `rect`.
    static void paint(QPainter &painter, const QRectF &rect, const QList<QColor> &colours, double t);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QList<QColor> m_colours;
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    double m_time = 0;
};
