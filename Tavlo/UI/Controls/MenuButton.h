#pragma once

#include <QColor>
#include <QToolButton>

class QMenu;

// A borderless button whose label is a symbol and which pops its menu on a click, without the
// arrow indicator.
class MenuButton : public QToolButton {
    Q_OBJECT

public:
    MenuButton(const QString &symbol, int pixelSize, const QColor &colour, QWidget *parent = nullptr);

    // The menu that pops; owned by the button.
    QMenu *popupMenu() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    QColor m_colour;
};
