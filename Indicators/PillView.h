#pragma once

#include "Base/FrameTicker.h"
#include "Indicators/Api/PillState.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

class AiOrb;
class QHBoxLayout;

// The floating capsule's drawing of the model's status: the state's content in a row, on glass,
// with a shadow around it. Listening shows the orb alone, without glass or rim. The view keeps
// its ideal size: sizeHint() is the size the capsule's window is fitted to. Texts are plain text,
// one line each as wide as they are, up to the width limit: a message longer than that wraps, and
// what is left past the last of its lines is cut with an ellipsis; problems and notices show at
// most two lines, other texts one.
//
// Hover is tracked over the capsule shape only (not the shadow's margin) and reported through
// `hover`; presses are left to the parent, which decides between click and drag.
class PillView : public QWidget {
    Q_OBJECT

public:
    static constexpr int outerMargin = 10; // room for the shadow
    static constexpr int spacing = 9;
    static constexpr int paddingX = 15;
    static constexpr int paddingY = 9;
    static constexpr int fontPixelSize = 13;
    static constexpr int orbSize = 38;
    static constexpr int workingOrbSize = 26;
    static constexpr int symbolSize = 16;
    static constexpr int textMaxLines = 2;
    static constexpr double hoverRimOpacity = 0.35;
    static constexpr double shadowOpacity = 0.22;
    static constexpr double shadowRadius = 6;
    static constexpr double shadowOffsetY = 2;

    PillView(PillModel &model, FrameTicker &ticker, QWidget *parent = nullptr);
    ~PillView() override;

    // Called with true when the pointer enters the capsule, false when it leaves.
    std::function<void(bool)> hover = [](bool) {};

    // Translucent: glass over what is behind and a shadow. Otherwise (no compositor) an opaque
    // black capsule without shadow; the window is masked to capsuleShape().
    void setTranslucent(bool translucent);
    bool isTranslucent() const { return m_translucent; }

    // The capsule (in listening, the orb's circle) in view coordinates.
    QRectF capsuleRect() const;
    QPainterPath capsuleShape() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The widest the view may be (the screen it shows on); none: as wide as its texts.
    void setWidthLimit(std::optional<int> width);

    AiOrb *orb() const { return m_orb; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Background {
        QSize size;
        qreal ratio = 1;
        bool hovered = false;
        bool translucent = true;
        bool listening = false;
        bool operator==(const Background &) const = default;
    };

    bool isListening() const { return m_model.state().kind() == PillState::Case::listening; }
    void rebuild();
    // Narrows the message so that the row fits the width limit.
    void fitIntoLimit();
    void setHovered(bool hovered);
    void paintBackground(QPainter &painter, const Background &key);

    PillModel &m_model;
    FrameTicker &m_ticker;
    QHBoxLayout *m_row = nullptr;
    QList<QWidget *> m_items;
    AiOrb *m_orb = nullptr; // one of m_items, in listening
    bool m_translucent = true;
    bool m_hovered = false;
    std::optional<int> m_widthLimit;

    QImage m_background;
    Background m_backgroundKey;
};
