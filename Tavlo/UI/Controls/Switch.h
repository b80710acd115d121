#pragma once

#include "Base/Clock.h"
#include "Base/FrameTicker.h"

#include <QAbstractButton>

// An on/off switch: a 32 × 18 track, `toggle` when on and `border` when off, with a white knob
// that slides across in 0.15 s. A click or Space toggles it and emits userToggled; setValue
// changes it silently, for model updates. The label it stands for is its accessible name.
class Switch : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int trackWidth = 32;
    static constexpr int trackHeight = 18;
    static constexpr Clock::Duration slideDuration = Clock::milliseconds(150);

    explicit Switch(FrameTicker &ticker, QWidget *parent = nullptr);
    Switch(FrameTicker &ticker, const QString &accessibleLabel, QWidget *parent = nullptr);

    // Sets the state without a signal and without the slide.
    void setValue(bool on);
    bool value() const { return isChecked(); }
    // The knob's position, 0 (off) to 1 (on).
    double knobPosition() const { return m_position; }

    QSize sizeHint() const override;

signals:
    void userToggled(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    void frame(double t);

    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    double m_position = 0;
    double m_lastTime = 0;
};
