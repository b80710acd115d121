#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>

// Shows one sheet at a time over a top-level window's content, inside the window: the content is
// dimmed (black at 0.25) and takes no mouse or key event while the sheet is up; the sheet sits
// centred at its fixed size on the window's background. Escape dismisses it, Return presses its
// default button.
//
// Every way a sheet ends (Escape, dismiss(), another present()) runs its onDismiss once, after the
// sheet left; a sheet that goes with its window runs nothing.
class SheetHost final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal radius = 12;

    // The host of `widget`'s window, made on first use; it belongs to the window.
    static SheetHost &of(QWidget *widget);

    // Shows `sheet` (taking it), ending the one shown before.
    void present(QWidget *sheet, std::function<void()> onDismiss);
    // Swaps the shown sheet's content for `sheet`, keeping its onDismiss; presents it when none is
    // shown.
    void replace(QWidget *sheet);
    // Ends the shown sheet; nothing when none is.
    void dismiss();
    // The button that Return presses while the sheet is up; it belongs to the sheet.
    void setDefaultButton(QAbstractButton *button) { m_defaultButton = button; }

    QWidget *sheet() const { return m_sheet; }
    bool isPresenting() const { return m_sheet != nullptr; }

    ~SheetHost() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SheetHost(QWidget *window);

    void layoutSheet();
    void focusSheet();
    // Whether `receiver` is the content beneath the dimming (not the sheet, nor a popover over it).
    bool isBeneath(QObject *receiver) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_sheet;
    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QWidget> m_previousFocus;
    std::function<void()> m_onDismiss;
};
