#pragma once

#include "Base/Clock.h"
#include "Base/FrameTicker.h"

#include <QWidget>

// A small busy indicator: an arc turning once a second on the frame ticker, which it holds
// only while it is shown.
class Spinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int diameter = 16;
    static constexpr Clock::Duration turnTime = Clock::seconds(1.0);

    explicit Spinner(FrameTicker &ticker, QWidget *parent = nullptr);

    // The arc's start, in turns (0..1).
    double phase() const { return m_phase; }
    bool isTicking() const { return bool(m_frames); }

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    double m_start = 0;
    double m_phase = 0;
};
