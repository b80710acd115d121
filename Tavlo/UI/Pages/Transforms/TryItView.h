#pragma once

#include "TransformKit/Shortcut.h"

#include <QWidget>

#include <functional>
#include <optional>

class KeyCaps;
class QPlainTextEdit;

// The practice sheet: a sample message to select and rewrite with the Polish shortcut, which it
// shows. It runs nothing itself (the global shortcut does) and keeps nothing: each sheet starts
// from the sample.
class TryItView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fixedWidth = 640;

    TryItView(std::optional<Shortcut> shortcut, std::function<void()> close, QWidget *parent = nullptr);

    static QString sampleMessage();

    QPlainTextEdit *editor() const { return m_editor; }
    KeyCaps *caps() const { return m_caps; }
    QWidget *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPlainTextEdit *m_editor;
    KeyCaps *m_caps;
    QWidget *m_close;
};
