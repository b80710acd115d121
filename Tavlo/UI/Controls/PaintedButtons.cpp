#include "Tavlo/UI/Controls/PaintedButtons.h"

#include "Fonts/SymbolIcon.h"
#include "Tavlo/UI/Controls/LiteralToolTip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolTip>
#include <QWidget>

#include <map>

namespace {

// One button as accessibility tools see it: a Button of its name that can be pressed.
class ButtonAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ButtonAccessible(QWidget *host, PaintedButtons *buttons, int index)
        : m_host(host), m_buttons(buttons), m_alive(buttons->watch()), m_index(index) {}

    bool isValid() const override { return here(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_host ? m_host->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_host.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        return here() && t == QAccessible::Name ? m_buttons->name(m_index) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        if (!here())
            return {};
        const QRect local = m_buttons->rect(m_index);
        return QRect(m_host->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.invisible = !here() || !m_host->isVisible() || m_buttons->rect(m_index).isEmpty();
        state.focused = here() && m_buttons->focused() == m_index;
        state.pressed = here() && m_buttons->down() == m_index;
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override {
        if (here() && name == pressAction())
            m_buttons->press(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    // the buttons go with their host, before the host's QObject does
    bool here() const { return m_host && m_alive; }

    QPointer<QWidget> m_host;
    PaintedButtons *m_buttons;
    Lifetime::Watch m_alive;
    int m_index;
};

// The host: the widget as Qt shows any other, with its buttons for children.
class HostAccessible final : public QAccessibleWidget {
public:
    HostAccessible(QWidget *host, PaintedButtons *buttons)
        : QAccessibleWidget(host), m_buttons(buttons), m_alive(buttons->watch()) {}
    ~HostAccessible() override {
        for (const auto &[index, id] : m_children)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return m_alive ? m_buttons->count() : 0; }
    QAccessibleInterface *child(int index) const override {
        if (index < 0 || index >= childCount())
            return nullptr;
        if (const auto known = m_children.find(index); known != m_children.end())
            return QAccessible::accessibleInterface(known->second);
        auto *made = new ButtonAccessible(widget(), m_buttons, index);
        m_children.emplace(index, QAccessible::registerAccessibleInterface(made));
        return made;
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        for (const auto &[index, id] : m_children)
            if (QAccessible::accessibleInterface(id) == child)
                return index;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        if (!m_alive)
            return nullptr;
        const int index = m_buttons->indexAt(widget()->mapFromGlobal(QPoint(x, y)));
        return index < 0 ? nullptr : child(index);
    }
    QAccessibleInterface *focusChild() const override {
        if (!m_alive)
            return nullptr;
        const std::optional<int> focused = m_buttons->focused();
        return focused ? child(*focused) : nullptr;
    }

private:
    PaintedButtons *m_buttons;
    Lifetime::Watch m_alive;
    mutable std::map<int, QAccessible::Id> m_children;
};

} // namespace

PaintedButtons::PaintedButtons(QWidget &host) : m_host(host) {}

PaintedButtons::~PaintedButtons() { m_lifetime.end(); }

int PaintedButtons::add(const QString &symbol, int pixelSize, Theme::Role colour, std::function<QRect()> slot,
                        std::function<void()> press) {
    m_buttons.push_back({symbol, pixelSize, colour, std::move(slot), std::move(press), {}, 1, 0.5f});
    // each button is a stop of the Tab chain, as a button widget is; a click focuses none
    m_host.setFocusPolicy(Qt::TabFocus);
    // for the pointing hand
    m_host.setMouseTracking(true);
    return count() - 1;
}

void PaintedButtons::setName(int index, const QString &name) {
    Button &button = m_buttons.at(std::size_t(index));
    if (button.name == name)
        return;
    button.name = name;
    if (QAccessible::isActive() && m_host.isVisible()) {
        QAccessibleInterface *host = QAccessible::queryAccessibleInterface(&m_host);
        if (QAccessibleInterface *child = host ? host->child(index) : nullptr) {
            QAccessibleEvent changed(child, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

void PaintedButtons::setSymbol(int index, const QString &symbol) {
    Button &button = m_buttons.at(std::size_t(index));
    if (button.symbol == symbol)
        return;
    button.symbol = symbol;
    m_host.update(rect(index));
}

void PaintedButtons::setOpacities(int index, float normal, float held) {
    Button &button = m_buttons.at(std::size_t(index));
    button.opacity = normal;
    button.heldOpacity = held;
    m_host.update(rect(index));
}

int PaintedButtons::indexAt(const QPoint &point) const {
    for (int i = 0; i < count(); ++i)
        if (rect(i).contains(point))
            return i;
    return -1;
}

QString PaintedButtons::toolTipAt(const QPoint &point) const {
    const int index = indexAt(point);
    // names come from the settings file: the tool tip shows them literally
    return index < 0 ? QString() : literalToolTip(name(index));
}

std::optional<int> PaintedButtons::focused() const {
    if (m_buttons.empty() || !m_host.hasFocus() || rect(m_focus).isEmpty())
        return std::nullopt;
    return m_focus;
}

void PaintedButtons::press(int index) {
    // the action may take the host away: nothing of it is touched after the call
    const std::function<void()> action = m_buttons.at(std::size_t(index)).press;
    action();
}

void PaintedButtons::paint(QPainter &painter) const {
    for (int i = 0; i < count(); ++i) {
        const Button &button = m_buttons[std::size_t(i)];
        const QRect slot = button.slot();
        if (slot.isEmpty())
            continue;
        // as a button widget in that place paints itself: from its own origin, clipped to itself
        painter.save();
        painter.translate(slot.topLeft());
        const QRect local(QPoint(0, 0), slot.size());
        painter.setClipRect(local, Qt::IntersectClip);
        QColor colour = Theme::color(button.colour);
        colour.setAlphaF(colour.alphaF() * (m_down == i ? button.heldOpacity : button.opacity));
        SymbolIcon::paint(painter, button.symbol, QRectF(local), colour, button.pixelSize);
        painter.restore();
    }
}

void PaintedButtons::setDown(std::optional<int> index) {
    if (index == m_down)
        return;
    for (const std::optional<int> changed : {m_down, index})
        if (changed)
            m_host.update(rect(*changed));
    m_down = index;
}

void PaintedButtons::release() {
    m_held.reset();
    m_heldByKey = false;
    setDown(std::nullopt);
}

void PaintedButtons::moveFocus(int index) {
    m_focus = index;
    if (!m_host.hasFocus())
        return;
    // a page scrolls to the focused control: here that is the button, not the whole host
    for (QWidget *above = m_host.parentWidget(); above; above = above->parentWidget()) {
        auto *scroll = qobject_cast<QScrollArea *>(above);
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(&m_host))
            continue;
        const QRect button = rect(index);
        const QPoint centre = m_host.mapTo(scroll->widget(), button.center());
        scroll->ensureVisible(centre.x(), centre.y(), button.width(), button.height());
        break;
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent event(&m_host, QAccessible::Focus);
        event.setChild(index);
        QAccessible::updateAccessibility(&event);
    }
}

bool PaintedButtons::focusNextPrevChild(bool next) {
    if (!focused())
        return false;
    const int to = m_focus + (next ? 1 : -1);
    if (to < 0 || to >= count())
        return false;
    // a button held by Space stays held only while it has the focus
    if (m_heldByKey)
        release();
    moveFocus(to);
    return true;
}

bool PaintedButtons::event(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int index = mouse->button() == Qt::LeftButton ? indexAt(mouse->position().toPoint()) : -1;
        if (index < 0 || m_heldByKey)
            return false;
        m_held = index;
        setDown(index);
        mouse->accept();
        return true;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint point = mouse->position().toPoint();
        const bool over = indexAt(point) >= 0;
        if (over && m_host.cursor().shape() != Qt::PointingHandCursor)
            m_host.setCursor(Qt::PointingHandCursor);
        else if (!over && m_host.testAttribute(Qt::WA_SetCursor))
            m_host.unsetCursor();
        // a held button shows pressed only while the pointer is over it
        if (m_held && !m_heldByKey && (mouse->buttons() & Qt::LeftButton))
            setDown(rect(*m_held).contains(point) ? m_held : std::nullopt);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !m_held || m_heldByKey)
            return false;
        const int index = *m_held;
        release();
        mouse->accept();
        if (rect(index).contains(mouse->position().toPoint()))
            press(index);
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const std::optional<int> index = focused();
        if (!index || key->key() != Qt::Key_Space || key->isAutoRepeat() || m_held)
            return false;
        m_held = *index;
        m_heldByKey = true;
        setDown(*index);
        key->accept();
        return true;
    }
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Space || key->isAutoRepeat() || !m_held || !m_heldByKey)
            return false;
        const int index = *m_held;
        release();
        key->accept();
        press(index);
        return true;
    }
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (!m_buttons.empty()) {
            if (reason == Qt::BacktabFocusReason)
                moveFocus(count() - 1);
            else if (reason == Qt::TabFocusReason)
                moveFocus(0);
            else
                moveFocus(m_focus);
        }
        return false;
    }
    case QEvent::FocusOut:
        if (m_heldByKey)
            release();
        return false;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = indexAt(help->pos());
        // elsewhere the host's own tool tip, if any, is the host's to show
        if (index < 0)
            return false;
        QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), &m_host, rect(index));
        return true;
    }
    default:
        return false;
    }
}

QAccessibleInterface *PaintedButtons::accessibleHost() { return new HostAccessible(&m_host, this); }
