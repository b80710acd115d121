#pragma once

#include "TransformKit/Shortcut.h"

#include <QWidget>

#include <optional>

class Appearance;
class KeyCaps;
class PlainLabel;
class SymbolLabel;

// A reminder of one gesture: a symbol in `soft`, the title in medium 12 and the gesture's small key
// caps, on a `card` capsule outlined in `border`.
class HintPill final : public QWidget {
    Q_OBJECT

public:
    HintPill(const QString &symbol, const QString &title, std::optional<Shortcut> shortcut, Appearance &appearance,
             QWidget *parent = nullptr);

    // Updates the caps in place.
    void setShortcut(std::optional<Shortcut> shortcut);
    KeyCaps *caps() const { return m_caps; }
    QString title() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SymbolLabel *m_symbol;
    PlainLabel *m_title;
    KeyCaps *m_caps;
};
