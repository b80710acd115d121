#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

// A card with an arrow pointing at an anchor, drawn inside the anchor's window as a child widget,
// so one grab() shows it with the page and no window manager is involved. It stays inside the
// window, sliding along its edge while its arrow keeps pointing at the anchor.
//
// It closes on a press outside it (which then reaches nothing else: one click never both
// dismisses and acts), on Escape, when its anchor is hidden or destroyed, and on close(). Every
// way emits dismissed() exactly once; the popover then deletes itself with its content. The focus
// goes into the content and back to where it was when the popover closes.
class Popover final : public QWidget {
    Q_OBJECT

public:
    // Where the card sits beside the anchor.
    enum class Edge {
        below,    // under the anchor, the arrow pointing up at its bottom centre
        above,    // over it, pointing down at its top centre
        trailing, // after it in the reading direction, pointing at the middle of its trailing side
    };

    static constexpr int arrowLength = 9;
    static constexpr int arrowHalfWidth = 10;
    static constexpr qreal radius = 12;
    // Kept free between the card and the window's edges.
    static constexpr int windowMargin = 8;

    // Shows `content` at `size` (the card's size) beside `anchor`. The popover takes the content;
    // it belongs to the anchor's window and deletes itself once it closed.
    static Popover *show(QWidget *content, QWidget *anchor, Edge edge, QSize size);

    ~Popover() override;

    QWidget *content() const { return m_content; }
    QWidget *anchor() const { return m_anchor; }
    // The card, in the popover's coordinates.
    QRect cardRect() const { return m_card; }
    // The arrow's tip, in the window's coordinates.
    QPoint arrowTip() const;

signals:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Popover(QWidget *content, QWidget *anchor, Edge edge, QSize size);

    void place();
    void finish();
    bool isOutside(QObject *receiver) const;

    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_previousFocus;
    Edge m_edge;
    QSize m_size;
    QRect m_card;
    // the tip in the popover's coordinates
    QPoint m_tip;
    bool m_finished = false;
    // A press outside was eaten: its release is too.
    bool m_eatRelease = false;
};
