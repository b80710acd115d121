#pragma once

#include <QColor>
#include <QWidget>

// A symbol centred in a frame of fixed width, so a column of them lines up whatever the glyphs.
class SymbolLabel : public QWidget {
    Q_OBJECT

public:
    SymbolLabel(const QString &symbol, int pixelSize, int frameWidth, const QColor &colour, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setColour(const QColor &colour);
    QString symbol() const { return m_symbol; }
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override { return {m_frameWidth, m_pixelSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_pixelSize;
    int m_frameWidth;
    QColor m_colour;
};
