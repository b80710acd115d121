#pragma once

#include <QScrollArea>

class Appearance;
class QVBoxLayout;

// The frame every page shares: a vertical scroll area over `background`, its scroll bar shown,
// holding one column inset 32 on every side, at most 900 wide with its insets, centred. Children
// that can grow take the column's width; the others sit at its leading edge. It gives its
// widgets the themed text and selection colours, again whenever the appearance changes.
class PageFrame : public QScrollArea {
    Q_OBJECT

public:
    explicit PageFrame(Appearance &appearance, QWidget *parent = nullptr);

    // Appends `widget` to the column, above the space that keeps short pages at the top.
    void addWidget(QWidget *widget);
    void addSpacing(int size);
    // The column's layout, for the spacing between its items.
    QVBoxLayout *column() const { return m_column; }
    // The column itself (the widgets added are its children).
    QWidget *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPalette();

    QWidget *m_content;
    QVBoxLayout *m_column;
};
