#include "Indicators/CalmWave.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

CalmWave::CalmWave(QList<QColor> colours, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_colours(std::move(colours)), m_ticker(ticker) {
    setAttribute(Qt::WA_TranslucentBackground);
    m_time = m_ticker.now();
}

QColor CalmWave::lilac() { return QColor::fromRgbF(0.79f, 0.70f, 0.96f); }

QList<QColor> CalmWave::magic() {
    return {QColor::fromRgbF(0.62f, 0.48f, 1.00f), QColor::fromRgbF(0.95f, 0.47f, 0.85f),
            QColor::fromRgbF(1.00f, 0.74f, 0.45f)};
}

double CalmWave::barScale(double t, int i) {
    return 0.25 + 0.75 * (1 - std::cos(2 * std::numbers::pi * (t - 0.1 * i))) / 2;
}

int CalmWave::colorIndex(int i, int n) {
    if (n <= 0)
        return -1;
    if (n == 1)
        return 0;
    // std::round takes halves away from zero
    return std::min(n - 1, int(std::round(i * 0.25 * (n - 1))));
}

QColor CalmWave::colorAt(int i) const {
    const int index = colorIndex(i, int(m_colours.size()));
    return index < 0 ? lilac() : m_colours[index];
}

void CalmWave::paint(QPainter &painter, const QRectF &rect, const QList<QColor> &colours, double t) {
    const double total = barCount * barWidth + (barCount - 1) * spacing;
    const double left = rect.center().x() - total / 2;
    const double midY = rect.center().y();
    const int n = int(colours.size());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < barCount; ++i) {
        const int index = colorIndex(i, n);
        painter.setBrush(index < 0 ? lilac() : colours[index]);
        const double h = barHeight * barScale(t, i);
        const QRectF bar(left + i * (barWidth + spacing), midY - h / 2, barWidth, h);
        const double radius = std::min(bar.width(), bar.height()) / 2;
        painter.drawRoundedRect(bar, radius, radius);
    }
    painter.restore();
}

QSize CalmWave::sizeHint() const {
    return {int(std::ceil(barCount * barWidth + (barCount - 1) * spacing)), int(frameHeight)};
}

void CalmWave::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_colours, m_time);
}

void CalmWave::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    m_time = m_ticker.now();
    m_frames = m_ticker.subscribe([this](double t) {
        m_time = t;
        update();
    });
}

void CalmWave::hideEvent(QHideEvent *event) {
    m_frames.reset();
    QWidget::hideEvent(event);
}
