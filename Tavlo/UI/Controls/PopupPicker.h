#pragma once

#include <QComboBox>

class Appearance;

// A pop-up picker in the pages' own look, light and dark: the chosen item on a `panel` surface
// with rounded corners and a chevron, outlined while the pointer is over it, at half opacity
// while disabled. The list it pops is the desktop's, in the theme's palette. Otherwise a
// QComboBox (items, data, activated(), keyboard, accessibility).
class PopupPicker final : public QComboBox {
    Q_OBJECT

public:
    static constexpr qreal radius = 8;
    static constexpr int fontSize = 13;

    explicit PopupPicker(Appearance &appearance, QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyAppearance();
};
