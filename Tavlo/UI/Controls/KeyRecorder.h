#pragma once

#include <QMargins>
#include <QWidget>

#include <memory>

class KeyCaps;
class Notifications;
class QKeyEvent;
class QLabel;

// What the two key recorders (a transform's shortcut, the dictation key) share: a row whose whole
// rectangle is the button, holding a text, key caps and a pencil (a record symbol while it records),
// outlined in the accent while it records. A click arms it and a second click disarms it, as do
// hiding it and stop(). While it records, every key press of the application goes to handle()
// and no shortcut or menu action fires, and the global shortcuts are told to pause.
class KeyRecorder : public QWidget {
    Q_OBJECT

public:
    ~KeyRecorder() override;

    bool isRecording() const { return m_swallower != nullptr; }
    void start();
    void stop();

    KeyCaps *caps() const { return m_caps; }
    // The clickable row.
    QWidget *row() const;

    static constexpr int fontSize = 13;
    static constexpr qreal radius = 9;

protected:
    struct RowLook {
        QMargins margins;
        int spacing = -1; // the style's
        bool smallCaps = false;
        // the symbol at the row's trailing edge, rather than beside the caps
        bool symbolAtEnd = false;
    };

    // The row is made here; the recorder places it in a layout of its own.
    KeyRecorder(const RowLook &look, Notifications &notifications, QWidget *parent);

    // Before start() arms the recorder.
    virtual void starting() {}
    // A key pressed while it records.
    virtual void handle(const QKeyEvent &event) = 0;
    // Sets the text and the caps for the state; refresh() does the rest.
    virtual void showState(bool recording) = 0;
    void refresh();

    QLabel *text() const { return m_text; }

    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class Row;
    class Swallower;

    Notifications &m_notifications;
    std::unique_ptr<Swallower> m_swallower;
    Row *m_row = nullptr;
    QLabel *m_text = nullptr;
    KeyCaps *m_caps = nullptr;
    QLabel *m_symbol = nullptr;
};
