#pragma once

#include "Tavlo/UI/Controls/Theme.h"

#include <QToolButton>

class QMenu;

// A borderless button whose label is a symbol and which pops its menu on a click, without the
// arrow indicator. The symbol takes its colour from the appearance of the moment.
class MenuButton : public QToolButton {
    Q_OBJECT

public:
    MenuButton(const QString &symbol, int pixelSize, Theme::Role colour, QWidget *parent = nullptr);

    // The menu that pops; owned by the button.
    QMenu *popupMenu() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    Theme::Role m_colour;
};
