#pragma once

#include <QAbstractButton>
#include <QPointer>

#include <functional>

// The look every primary button shares: an `ink` capsule filling the button, at 0.75 while
// pressed, under a label drawn in `inkText`; disabled, the whole is drawn at 0.4, so the label
// doesn't show the capsule through it. Only the capsule takes clicks.
namespace InkCapsule {
// Paints the capsule and then the label, onto the button, from its paint event.
void paint(QAbstractButton &button, const std::function<void(QPainter &, const QColor &label)> &paintLabel);
bool contains(const QWidget &button, const QPoint &pos);
} // namespace InkCapsule

// The primary button: semibold 13 in `inkText` on a capsule of `ink`, which fades to 0.75 while
// pressed; the label keeps its colour. Only the capsule takes clicks. Disabled, the whole button is
// drawn at 0.4.
class InkButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit InkButton(QWidget *parent = nullptr);
    explicit InkButton(const QString &text, QWidget *parent = nullptr);

    // A symbol drawn before the title in the label's colour; empty: the title alone.
    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    // A child widget shown before the title in place of the symbol (a sign of work under way), at
    // its size hint; the one shown before is hidden. Null shows none.
    void setLeading(QWidget *widget);
    QWidget *leading() const { return m_leading; }
    // Keeps the symbol's place but leaves it empty, for something shown there instead (a spinner).
    void setSymbolHidden(bool hidden);
    bool isSymbolHidden() const { return m_symbolHidden; }
    // Where the symbol is drawn; empty without one.
    QRect symbolRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void paintLabel(QPainter &painter, const QColor &label) const;
    // The width of what goes before the title, its gap included.
    int leadingWidth() const;
    void placeLeading();

    QString m_symbol;
    QPointer<QWidget> m_leading;
    bool m_symbolHidden = false;
};
