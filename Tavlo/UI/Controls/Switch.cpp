#include "Tavlo/UI/Controls/Switch.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>

#include <algorithm>

Switch::Switch(FrameTicker &ticker, QWidget *parent) : QAbstractButton(parent), m_ticker(ticker) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

Switch::Switch(FrameTicker &ticker, const QString &accessibleLabel, QWidget *parent) : Switch(ticker, parent) {
    setAccessibleName(accessibleLabel);
}

QSize Switch::sizeHint() const { return {trackWidth, trackHeight}; }

void Switch::setValue(bool on) {
    m_frames.reset();
    m_position = on ? 1 : 0;
    if (on != isChecked()) {
        const QSignalBlocker blocker(this);
        setChecked(on);
    }
    update();
}

void Switch::nextCheckState() {
    // Only the user's click or key reaches here.
    setChecked(!isChecked());
    if (!m_frames) {
        m_lastTime = m_ticker.now();
        m_frames = m_ticker.subscribe([this](double t) { frame(t); });
    }
    emit userToggled(isChecked());
}

void Switch::frame(double t) {
    const double step = std::max(0.0, t - m_lastTime) / Clock::toSeconds(slideDuration);
    m_lastTime = t;
    const double goal = isChecked() ? 1 : 0;
    m_position = goal > m_position ? std::min(goal, m_position + step) : std::max(goal, m_position - step);
    if (m_position == goal)
        m_frames.reset();
    update();
}

void Switch::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(0, (height() - trackHeight) / 2.0, trackWidth, trackHeight);
    const QColor off = Theme::color(Theme::Role::border);
    const QColor on = Theme::color(Theme::Role::toggle);
    // ease in and out across the slide; the tint follows the knob
    const double p = m_position * m_position * (3 - 2 * m_position);
    const QColor tint = QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * p),
                                         float(off.greenF() + (on.greenF() - off.greenF()) * p),
                                         float(off.blueF() + (on.blueF() - off.blueF()) * p));
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? tint : off);
    painter.drawRoundedRect(track, trackHeight / 2.0, trackHeight / 2.0);
    const qreal inset = 2;
    const qreal knob = trackHeight - 2 * inset;
    const qreal x = track.left() + inset + (trackWidth - knob - 2 * inset) * p;
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + inset, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::color(Theme::Role::accent), 1));
        painter.drawRoundedRect(track.adjusted(0.5, 0.5, -0.5, -0.5), trackHeight / 2.0, trackHeight / 2.0);
    }
}
