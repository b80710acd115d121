#pragma once

#include "Base/Lifetime.h"
#include "Tavlo/UI/Controls/Theme.h"

#include <QRect>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QAccessibleInterface;
class QEvent;
class QPainter;
class QPoint;
class QWidget;

// Plain symbol buttons that their host widget paints and handles itself: a row of a list of
// hundreds would otherwise lay out and paint a widget per button. Each still acts as a plain
// button: a left click (pressed on it, released on it; a double click counts twice), Space while
// it has the focus (Tab and Shift+Tab move from button to button and then on past the host),
// half opacity while held, a pointing hand over it, its name as a literal tool tip, scrolled into
// view when it takes the focus, and a Button of its name with a press action to accessibility
// tools. A button whose slot is empty is hidden: not drawn, pressed or focused. The host forwards
// its events and paints the buttons over its own content.
class PaintedButtons {
public:
    explicit PaintedButtons(QWidget &host);
    ~PaintedButtons();
    PaintedButtons(const PaintedButtons &) = delete;
    PaintedButtons &operator=(const PaintedButtons &) = delete;

    // A button drawing `symbol` at `pixelSize` in a theme colour, in the slot `slot` tells in the
    // host's coordinates (asked whenever it is needed, so it may follow the host's layout), and
    // calling `press` when clicked; returns its index.
    int add(const QString &symbol, int pixelSize, Theme::Role colour, std::function<QRect()> slot,
            std::function<void()> press);
    // The name shown in its tool tip (as it stands, never as markup) and read out.
    void setName(int index, const QString &name);
    void setSymbol(int index, const QString &symbol);
    // The symbol's opacity, and while held (a quiet button's 0.85 and 0.5); 1 and 0.5 unless set.
    void setOpacities(int index, float normal, float held);

    int count() const { return int(m_buttons.size()); }
    QString symbol(int index) const { return m_buttons.at(std::size_t(index)).symbol; }
    QString name(int index) const { return m_buttons.at(std::size_t(index)).name; }
    QRect rect(int index) const { return m_buttons.at(std::size_t(index)).slot(); }
    // The button under a point, -1 for none; its tool tip, empty elsewhere.
    int indexAt(const QPoint &point) const;
    QString toolTipAt(const QPoint &point) const;
    // The button shown pressed, and the one with the focus (none while the host hasn't it).
    std::optional<int> down() const { return m_down; }
    std::optional<int> focused() const;
    // What a click on it does.
    void press(int index);

    void paint(QPainter &painter) const;

    // From the host's event(): true when the event was the buttons' and the host should stop there.
    bool event(QEvent *event);
    // From the host's focusNextPrevChild(): true when the focus moved to another of its buttons.
    bool focusNextPrevChild(bool next);

    // The host as accessibility tools see it: the widget, whose children are its buttons (a host
    // with buttons keeps no child widgets).
    QAccessibleInterface *accessibleHost();
    // Gone once the buttons are, which is before their host's QObject is.
    Lifetime::Watch watch() const { return m_lifetime.watch(); }

private:
    struct Button {
        QString symbol;
        int pixelSize = 0;
        Theme::Role colour = Theme::Role::ink;
        std::function<QRect()> slot;
        std::function<void()> press;
        QString name;
        float opacity = 1;
        float heldOpacity = 0.5f;
    };

    void setDown(std::optional<int> index);
    void moveFocus(int index);
    void release();

    QWidget &m_host;
    std::vector<Button> m_buttons;
    // the button held by the mouse or by Space, the one shown pressed, and the one with the focus
    std::optional<int> m_held;
    bool m_heldByKey = false;
    std::optional<int> m_down;
    int m_focus = 0;
    Lifetime m_lifetime;
};
