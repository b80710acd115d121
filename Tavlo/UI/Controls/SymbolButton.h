#pragma once

#include <QAbstractButton>
#include <QColor>

// An icon-only plain button: a named symbol at a pixel size in a colour, with a tool tip (which
// is also its accessible name).
class SymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    SymbolButton(const QString &symbol, int pixelSize, const QColor &colour, const QString &toolTip,
                 QWidget *parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    void setColour(const QColor &colour);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    QColor m_colour;
};
