#pragma once

#include "TransformKit/Shortcut.h"

#include <QStringList>
#include <QWidget>

#include <optional>

// A shortcut as a row of key caps: one per modifier, then the key's stored label; "No shortcut"
// in a single cap when there is none. Its accessible name is the shortcut as menus show it.
class KeyCaps final : public QWidget {
    Q_OBJECT

public:
    explicit KeyCaps(QWidget *parent = nullptr);
    explicit KeyCaps(std::optional<Shortcut> shortcut, bool small = false, QWidget *parent = nullptr);

    void setShortcut(std::optional<Shortcut> shortcut);
    const std::optional<Shortcut> &shortcut() const { return m_shortcut; }
    void setSmall(bool small);
    bool isSmall() const { return m_small; }

    // The desktop's names of the modifiers set in the mask, always in the order Ctrl, Alt, Shift,
    // Super; other bits add nothing.
    static QStringList names(const Shortcut &shortcut);
    // The text of each cap.
    static QStringList labels(const std::optional<Shortcut> &shortcut);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void changed();

    std::optional<Shortcut> m_shortcut;
    bool m_small = false;
};
