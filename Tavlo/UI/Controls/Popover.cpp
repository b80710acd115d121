#include "Tavlo/UI/Controls/Popover.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace {

// `value` kept within [low, high]; a range too small for it starts at `low`.
int within(int value, int low, int high) { return high < low ? low : std::clamp(value, low, high); }

// The first widget of `root` (itself included) that takes focus from the keyboard.
QWidget *firstFocusable(QWidget *root) {
    if ((root->focusPolicy() & Qt::TabFocus) && root->isEnabled())
        return root;
    for (QWidget *child : root->findChildren<QWidget *>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled() && !child->isHidden())
            return child;
    }
    return nullptr;
}

} // namespace

Popover *Popover::show(QWidget *content, QWidget *anchor, Edge edge, QSize size) {
    auto *popover = new Popover(content, anchor, edge, size);
    popover->QWidget::show();
    popover->raise();
    if (QWidget *target = firstFocusable(content))
        target->setFocus(Qt::PopupFocusReason);
    else
        popover->setFocus(Qt::PopupFocusReason);
    return popover;
}

Popover::Popover(QWidget *content, QWidget *anchor, Edge edge, QSize size)
    : QWidget(anchor->window()), m_anchor(anchor), m_content(content), m_window(anchor->window()),
      m_previousFocus(QApplication::focusWidget()), m_edge(edge), m_size(size) {
    setFocusPolicy(Qt::StrongFocus);
    // A press inside that the content leaves must not travel on to the window: that would read
    // as a press outside.
    setAttribute(Qt::WA_NoMousePropagation);
    content->setParent(this);
    place();
    content->show();
    qApp->installEventFilter(this);
    // A destroyed anchor may go with its whole window: the focus is put back once that settled.
    connect(anchor, &QObject::destroyed, this, [this] {
        if (m_finished)
            return;
        QPointer<QWidget> previous = m_previousFocus;
        m_previousFocus = nullptr;
        close();
        QTimer::singleShot(0, qApp, [previous] {
            if (previous && previous->isVisible())
                previous->setFocus(Qt::PopupFocusReason);
        });
    });
}

Popover::~Popover() { qApp->removeEventFilter(this); }

QPoint Popover::arrowTip() const { return m_window ? mapTo(m_window, m_tip) : m_tip; }

void Popover::place() {
    if (!m_window || !m_anchor)
        return;
    const QRect anchor(m_anchor->mapTo(m_window, QPoint(0, 0)), m_anchor->size());
    const int windowWidth = m_window->width();
    const int windowHeight = m_window->height();
    const int w = m_size.width();
    const int h = m_size.height();
    const int lowX = windowMargin;
    const int highX = windowWidth - windowMargin - w;
    const int lowY = windowMargin;
    const int highY = windowHeight - windowMargin - h;
    const int straight = int(radius) + arrowHalfWidth;

    QPoint tip;
    QRect card;
    QRect arrow; // the triangle's bounds, window coordinates
    switch (m_edge) {
    case Edge::below:
    case Edge::above: {
        tip.setX(anchor.left() + anchor.width() / 2);
        const bool below = m_edge == Edge::below;
        tip.setY(below ? anchor.top() + anchor.height() : anchor.top() - 1);
        const int x = within(tip.x() - w / 2, lowX, highX);
        const int y = within(below ? tip.y() + arrowLength : tip.y() - arrowLength - h + 1, lowY, highY);
        card = QRect(x, y, w, h);
        tip.setX(within(tip.x(), card.left() + straight, card.right() - straight));
        arrow =
            below ? QRect(tip.x() - arrowHalfWidth, tip.y(), 2 * arrowHalfWidth + 1, card.top() - tip.y() + 1)
                  : QRect(tip.x() - arrowHalfWidth, card.bottom(), 2 * arrowHalfWidth + 1, tip.y() - card.bottom() + 1);
        break;
    }
    case Edge::trailing: {
        const bool leftward = m_anchor->isRightToLeft();
        tip.setY(anchor.top() + anchor.height() / 2);
        tip.setX(leftward ? anchor.left() - 1 : anchor.left() + anchor.width());
        const int x = within(leftward ? tip.x() - arrowLength - w + 1 : tip.x() + arrowLength, lowX, highX);
        const int y = within(tip.y() - h / 2, lowY, highY);
        card = QRect(x, y, w, h);
        tip.setY(within(tip.y(), card.top() + straight, card.bottom() - straight));
        arrow = leftward
                    ? QRect(card.right(), tip.y() - arrowHalfWidth, tip.x() - card.right() + 1, 2 * arrowHalfWidth + 1)
                    : QRect(tip.x(), tip.y() - arrowHalfWidth, card.left() - tip.x() + 1, 2 * arrowHalfWidth + 1);
        break;
    }
    }
    // A card pushed back against the anchor leaves no room for the arrow: it has none then.
    const QRect bounds = arrow.isValid() ? card.united(arrow) : card;
    setGeometry(bounds);
    m_card = card.translated(-bounds.topLeft());
    m_tip = arrow.isValid() ? tip - bounds.topLeft() : QPoint(-1, -1);
    if (m_content)
        m_content->setGeometry(m_card);
    update();
}

void Popover::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path = Theme::roundedRect(QRectF(m_card).adjusted(0.5, 0.5, -0.5, -0.5), radius);
    if (m_tip.x() >= 0) {
        const QPointF tip(m_tip.x() + 0.5, m_tip.y() + 0.5);
        const qreal hw = arrowHalfWidth;
        QPolygonF triangle;
        switch (m_edge) {
        case Edge::below:
            triangle << QPointF(tip.x() - hw, m_card.top() + 1.0) << tip << QPointF(tip.x() + hw, m_card.top() + 1.0);
            break;
        case Edge::above:
            triangle << QPointF(tip.x() - hw, m_card.bottom()) << tip << QPointF(tip.x() + hw, m_card.bottom());
            break;
        case Edge::trailing: {
            const qreal base = m_tip.x() < m_card.left() ? m_card.left() + 1.0 : m_card.right();
            triangle << QPointF(base, tip.y() - hw) << tip << QPointF(base, tip.y() + hw);
            break;
        }
        }
        QPainterPath arrow;
        arrow.addPolygon(triangle);
        arrow.closeSubpath();
        path = path.united(arrow);
    }
    painter.fillPath(path, Theme::color(Theme::Role::card));
    painter.setPen(QPen(Theme::color(Theme::Role::border), 1.0));
    painter.drawPath(path);
}

void Popover::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Popover::mousePressEvent(QMouseEvent *event) { event->accept(); }

void Popover::closeEvent(QCloseEvent *event) {
    event->accept();
    finish();
}

void Popover::finish() {
    if (m_finished)
        return;
    m_finished = true;
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    hide();
    if (hadFocus && m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    emit dismissed();
    // The release of an eaten press is eaten too, so the popover waits for it.
    if (!m_eatRelease)
        deleteLater();
}

bool Popover::isOutside(QObject *receiver) const {
    if (!receiver->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(receiver);
    return widget->window() == m_window && widget != this && !isAncestorOf(widget);
}

bool Popover::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_finished) {
            // a release that never came: nothing is waited for any more
            if (m_eatRelease) {
                m_eatRelease = false;
                deleteLater();
            }
            return false;
        }
        if (isOutside(watched)) {
            m_eatRelease = true;
            close();
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_eatRelease && isOutside(watched)) {
            m_eatRelease = false;
            if (m_finished)
                deleteLater();
            return true;
        }
        return false;
    case QEvent::ShortcutOverride:
        // Escape belongs to the popover before any shortcut of the window.
        if (!m_finished && (watched == this || isAncestorOf(qobject_cast<QWidget *>(watched))) &&
            static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        return false;
    case QEvent::Hide:
        if (!m_finished && watched == m_anchor.data())
            close();
        return false;
    case QEvent::Move:
    case QEvent::Resize:
        if (!m_finished && watched->isWidgetType() && m_anchor &&
            (watched == m_window.data() || watched == m_anchor.data() ||
             static_cast<QWidget *>(watched)->isAncestorOf(m_anchor)))
            place();
        return false;
    default:
        return false;
    }
}
