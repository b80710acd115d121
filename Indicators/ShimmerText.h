#pragma once

#include "Base/FrameTicker.h"

#include <QFont>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

// A label in white at a resting opacity over which a bright band sweeps every 1.6 s, lighting
// only the glyphs. The text is always plain. It draws from the shared ticker's time alone and
// takes frames only while visible.
class ShimmerText : public QWidget {
    Q_OBJECT

public:
    static constexpr double period = 1.6;

    explicit ShimmerText(QString text, double base, FrameTicker &ticker, QWidget *parent = nullptr);

    // The band's left edge relative to the text's at time t, for a text W wide: from 0.6·W left of
    // the text to its right end once a period.
    static double bandOffset(double t, double width);

    // The text centred on `centre` at time t.
    static void paint(QPainter &painter, QPointF centre, const QString &text, const QFont &font, double base, double t);

    QString text() const { return m_text; }
    double base() const { return m_base; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_text;
    double m_base;
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    double m_time = 0;
};
