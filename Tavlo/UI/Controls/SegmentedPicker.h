#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

// A row of segments of (value, title) at equal widths on a `panel` track of radius 7; the chosen
// segment is a `card` with a 1-pixel `border`. A click or Left/Right picks and emits picked;
// setCurrent changes the choice silently, for model updates.
class SegmentedPicker : public QWidget {
    Q_OBJECT

public:
    struct Segment {
        QVariant value;
        QString title;
    };

    static constexpr qreal radius = 7;
    static constexpr int idealHeight = 26;
    static constexpr int padding = 2;

    explicit SegmentedPicker(QList<Segment> segments, QWidget *parent = nullptr);

    void setCurrent(const QVariant &value);
    QVariant current() const;
    qsizetype currentIndex() const { return m_current; }
    QRectF segmentRect(qsizetype index) const;

    QSize sizeHint() const override;

signals:
    void picked(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void pick(qsizetype index);

    QList<Segment> m_segments;
    qsizetype m_current = -1;
};
