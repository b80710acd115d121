#pragma once

#include "Tavlo/UI/Controls/PaintedButtons.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QList>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QPainter;

// A list row that paints its texts, symbols and plain buttons itself: a list of hundreds of rows
// then lays out and paints without visiting a widget per text or button. A box layout that
// belongs to the row alone (not installed on it) places the painted parts as plain layout items,
// so they get exactly the places labels and buttons in the same box would get. The buttons
// (`PaintedButtons`) still act as buttons, by pointer, keyboard and accessibility tools.
class PaintedRow : public QWidget {
    Q_OBJECT

public:
    // A painted part's place: the sizes a widget in its place would give its layout item, and
    // the rectangle the layout gave it after the alignment.
    class Part final : public QLayoutItem {
    public:
        explicit Part(Qt::Alignment alignment = {}) : QLayoutItem(alignment) {}

        QSize hint;
        QSize minimum;
        QSize maximum{QWIDGETSIZE_MAX, QLAYOUTSIZE_MAX};
        // set for a part whose height follows its width, as a wrapping label's
        std::function<int(int)> heightFor;
        // a hidden part takes no room and no spacing, as a hidden widget in its place
        bool hidden = false;

        QSize sizeHint() const override { return hidden ? QSize(0, 0) : hint; }
        QSize minimumSize() const override { return hidden ? QSize(0, 0) : minimum; }
        QSize maximumSize() const override { return hidden ? QSize(0, 0) : maximum; }
        Qt::Orientations expandingDirections() const override { return {}; }
        bool isEmpty() const override { return hidden; }
        bool hasHeightForWidth() const override { return !hidden && bool(heightFor); }
        int heightForWidth(int width) const override { return heightFor(width); }
        void setGeometry(const QRect &rect) override;
        QRect geometry() const override { return m_rect; }

    private:
        QRect m_rect;
    };

    // A text as the row paints it now: the text shown (cut or elided to its room), where, in
    // which font.
    struct ShownText {
        QString text;
        QRect rect;
        QFont font;
    };
    virtual QList<ShownText> shownTexts() const = 0;

    // The row's buttons, in their Tab order.
    const PaintedButtons &buttons() const { return m_buttons; }
    PaintedButtons &buttons() { return m_buttons; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    explicit PaintedRow(QWidget *parent = nullptr);
    ~PaintedRow() override;

    // The parts' box: margins, spacing and items are the row's to set up.
    QHBoxLayout &parts() { return *m_parts; }
    // After a part's sizes changed: the box measures again and the row asks its list for room.
    void partsChanged();

    // Paints a part as a child widget in its place would: from the part's own origin, clipped to it.
    static void paintPart(QPainter &painter, const QRect &rect, const std::function<void(const QRect &)> &paint);

    // The buttons see the row's events first; a row paints them over its texts (buttons().paint).
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    std::unique_ptr<QHBoxLayout> m_parts;
    PaintedButtons m_buttons;
    // The heights for the last few widths asked: a list's layout asks every row at each of a few
    // widths, several times a pass, and the parts' box keeps only one.
    struct KeptHeight {
        int width = -1;
        int height = 0;
    };
    mutable std::array<KeptHeight, 4> m_heights;
    mutable std::size_t m_nextHeight = 0;
};

// A plain text measured as a word-wrapping PlainLabel measures it, at most `maximumLines` lines
// shown (0: all). Of a text cut to a few lines only its first lines are measured, each up to a
// length no row can show on its lines, and an ellipsis after them: a text of any length shows
// and measures the same as it would whole. The answers for the last few widths are kept: a layout pass asks the same
// widths several times.
class WrappedText {
public:
    void set(const QString &text, const QFont &font, int maximumLines);
    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }

    // The sizes the label would ask for, from the whole text.
    QSize sizeHint() const;
    QSize minimumSizeHint() const;
    int heightForWidth(int width) const;
    QString shownAt(int width) const;
    // Paints it in `rect` as the label paints itself, the text in `palette`'s `role` colour.
    void paint(QPainter &painter, const QWidget &widget, const QRect &rect, const QPalette &palette,
               QPalette::ColorRole role) const;

private:
    struct Kept {
        int width = -1;
        int height = 0;
        QString shown;
    };
    const Kept &at(int width) const;
    void measureUnwrapped() const;

    QString m_text;
    // What is measured and cut: the text, or of a long text cut to a few lines only the head
    // that can show in them (a snippet can be a megabyte)
    QString m_measured;
    QFont m_font;
    int m_maximumLines = 0;
    mutable QSize m_hint;
    mutable int m_minimumHeight = -1;
    // the text measured unwrapped; -1 until measured
    mutable int m_naturalWidth = -1;
    mutable int m_linesHeight = 0;
    mutable int m_unwrappedHeight = 0;
    // whether the text shows whole, as high as unwrapped, wherever it is wider than that
    mutable bool m_fitsUnwrapped = false;
    // how far its glyphs reach past the natural width
    mutable int m_overhang = 0;
    mutable std::array<Kept, 3> m_kept;
    mutable std::size_t m_next = 0;
};

// A one-line text measured and elided as an ElidedLabel does it.
class OneLineText {
public:
    void set(const QString &text, const QFont &font);
    const QString &text() const { return m_text; }
    const QFont &font() const { return m_font; }

    QSize sizeHint() const { return m_hint; }
    QString shownAt(int width) const;
    // Paints it in `rect` as the label paints itself, in `colour`.
    void paint(QPainter &painter, const QRect &rect, const QColor &colour) const;

private:
    QString m_text;
    QString m_line;
    QFont m_font;
    QSize m_hint;
    // the line as elided for the last width asked
    mutable int m_shownWidth = -1;
    mutable QString m_shown;
};
