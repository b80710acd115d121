#include "Tavlo/UI/Controls/Spinner.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QPainter>

#include <cmath>

Spinner::Spinner(FrameTicker &ticker, QWidget *parent) : QWidget(parent), m_ticker(ticker) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Spinner::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_start = m_ticker.now() - m_phase * Clock::toSeconds(turnTime);
    m_frames = m_ticker.subscribe([this](double t) {
        m_phase = std::fmod(std::max(0.0, t - m_start) / Clock::toSeconds(turnTime), 1.0);
        update();
    });
}

void Spinner::hideEvent(QHideEvent *event) {
    m_frames.reset();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal pen = std::max<qreal>(1.5, side / 8);
    const QRectF circle((width() - side) / 2 + pen / 2, (height() - side) / 2 + pen / 2, side - pen, side - pen);
    painter.setPen(QPen(Theme::color(Theme::Role::border), pen));
    painter.drawEllipse(circle);
    painter.setPen(QPen(Theme::color(Theme::Role::soft), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt's angles run counter-clockwise in sixteenths of a degree; the arc turns clockwise
    const int start = int(std::lround((90 - m_phase * 360) * 16));
    painter.drawArc(circle, start, -100 * 16);
}
