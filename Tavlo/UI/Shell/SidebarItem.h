#pragma once

#include "Tavlo/Models/Navigation.h"

#include <QAbstractButton>

// One row of the main window's sidebar: the section's symbol in a frame 18 wide and its title,
// 13 px, semibold while selected. Selected, it sits on a full `card` with a `border` ring; only
// hovered, on `card` at one half; otherwise on nothing. The whole rounded row takes the click and
// the hover.
class SidebarItem final : public QAbstractButton {
    Q_OBJECT

public:
    SidebarItem(Navigation::Section section, QWidget *parent = nullptr);

    // The title and the symbol name the row shows for `section`.
    static QString title(Navigation::Section section);
    static QString symbol(Navigation::Section section);

    Navigation::Section section() const { return m_section; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A click on the row, whether or not it is selected.
    void chosen();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void setHovered(bool hovered);

    Navigation::Section m_section;
    bool m_selected = false;
    bool m_hovered = false;
};
