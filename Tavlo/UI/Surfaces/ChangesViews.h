#pragma once

#include "Indicators/OverlayPanel.h"
#include "Tavlo/Store/AppStore.h"
#include "Tavlo/UI/Surfaces/ChangesLayout.h"

#include <QAbstractButton>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class Pasteboard;

// The small round icon button of the changes panel: a symbol on a faint circle, 26 x 26.
class RoundButton : public QAbstractButton {
    Q_OBJECT

public:
    // `help` is shown literally as the tooltip.
    RoundButton(QString symbol, const QString &help, QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The capsule "Undo" button of the body's row.
class UndoButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit UndoButton(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The diff text and the button row, shared by the notch card and the floating window. The text is
// selectable and copyable, at its natural height up to 220 and scrolling beyond.
class ChangesBody : public QWidget {
    Q_OBJECT

public:
    enum class Copied { none, result, original };

    // `width` is the body's whole width, `margins` its padding (the diff fills what is left).
    ChangesBody(Pasteboard &pasteboard, AppStore::Change change, bool canUndo, std::function<void()> configure,
                std::function<void()> undo, int width, QMargins margins, QWidget *parent = nullptr);

    Copied copied() const { return m_copied; }
    QTextEdit &text() const { return *m_text; }
    // The number of changes the diff shows, for the title.
    int changeCount() const { return m_changeCount; }
    // The row's buttons by item; null for an item the row doesn't have (and for the spacer).
    QAbstractButton *button(ChangesLayout::Item item) const;
    const QList<ChangesLayout::Item> &items() const { return m_items; }

    // Its fixed width: the notch sizes its card by the hint, and a narrower card would cut the
    // row's right end (the Undo button) off.
    QSize sizeHint() const override;

private:
    void setCopied(Copied copied);

    Pasteboard &m_pasteboard;
    AppStore::Change m_change;
    QList<ChangesLayout::Item> m_items;
    int m_changeCount = 0;
    QTextEdit *m_text = nullptr;
    RoundButton *m_copyResult = nullptr;
    RoundButton *m_copyOriginal = nullptr;
    RoundButton *m_settings = nullptr;
    UndoButton *m_undo = nullptr;
    Copied m_copied = Copied::none;
};

// The floating window's content: a header (title, settings, close) over the body, on a dark
// rounded card 460 wide.
class ChangesCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int cardWidth = 460;

    ChangesCard(Pasteboard &pasteboard, const AppStore::Change &change, bool canUndo, std::function<void()> close,
                std::function<void()> configure, std::function<void()> undo, QWidget *parent = nullptr);

    ChangesBody &body() const { return *m_body; }
    RoundButton &settingsButton() const { return *m_settings; }
    RoundButton &closeButton() const { return *m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChangesBody *m_body = nullptr;
    RoundButton *m_settings = nullptr;
    RoundButton *m_close = nullptr;
};

// The floating window: an overlay panel that takes the keyboard focus while shown, so Escape
// reaches it.
class KeyPanel : public OverlayPanel {
    Q_OBJECT

public:
    explicit KeyPanel(Overlays &overlays, std::function<void()> onEscape,
                      std::optional<ScreenSpace> space = std::nullopt);

    std::function<void()> onEscape;
};
