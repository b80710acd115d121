#pragma once

#include "Base/FrameTicker.h"
#include "Indicators/NotchDrawing.h"
#include "Indicators/NotchMotion.h"
#include "Indicators/NotchScene.h"

#include <QPointer>
#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <array>
#include <optional>

#include <QGraphicsOpacityEffect>

// The whole content of the notch's 760 × 380 window: on every frame it steps its motion with a
// snapshot of the scene, paints the black shape and its wings, and lays over them the labels,
// the card, the tap strip of the changes card and the peek menu's hover zones, all inside the
// shape. Frames are taken only while the scene runs and something drawn moves.
class NotchView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize viewSize{760, 380};

    explicit NotchView(NotchScene &scene, FrameTicker &ticker, QWidget *parent = nullptr);
    ~NotchView() override;

    const NotchMotion &motion() const { return m_motion; }
    // The input of the last frame (the scene's state before the first one).
    const NotchMotion::Input &input() const { return m_input; }
    // How far each side zone's highlight is shown, 0 to 1: logo and gear.
    double highlight(NotchScene::Part part) const;

    // The overlay's mask: the shape's outline as it is drawn this frame, in view coordinates.
    QRegion shapeRegion() const;

    QSize sizeHint() const override { return viewSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    // What a pointer position acts on.
    enum class Target { none, strip, logo, middle, gear };

    void updateRunning();
    void frame(double time);
    NotchMotion::Input snapshot() const;
    void adoptCard();
    void placeCard();
    Target targetAt(QPointF position) const;
    void hover(Target target);

    NotchScene &m_scene;
    FrameTicker &m_ticker;
    FrameTicker::Subscription m_frames;
    NotchMotion m_motion;
    NotchMotion::Input m_input;
    double m_time = 0;
    std::array<NotchMotion::Spring, 2> m_highlights{}; // logo, gear
    QRectF m_painted;                                  // what the last frame painted
    QPointer<QWidget> m_card;
    QPointer<QGraphicsOpacityEffect> m_cardOpacity; // owned by the card
    QRegion m_cardMask;
    Target m_hovered = Target::none;
    Target m_pressed = Target::none;
    int m_stillFrames = 0; // frames in a row that moved nothing drawn
};
