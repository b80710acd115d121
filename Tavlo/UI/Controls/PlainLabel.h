#pragma once

#include <QLabel>

// A label whose text is always plain, never rich text. With a maximum of lines, the last visible
// line is elided with "…" while fullText() keeps the whole text.
class PlainLabel : public QLabel {
    Q_OBJECT

public:
    explicit PlainLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString fullText() const { return m_fullText; }
    // 0: no limit.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }
    void setSelectable(bool selectable);

    // `text` as such a label shows it at `width` in `font`: the whole, or its first lines with the
    // last one elided (0 lines: no limit).
    static QString cut(const QString &text, const QFont &font, int width, int maximumLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Measuring wrapped text is the dear part of a layout pass, which asks the same questions
    // several times: the answers are kept until the text, the font, the wrapping or the margins
    // change.
    struct Measures {
        bool wordWrap = false;
        QMargins margins;
        int width = -1; // of `height`
        int height = 0;
        // the answer before, for a layout that asks at its hint's width and then at the width it
        // gives, pass after pass
        int previousWidth = -1;
        int previousHeight = 0;
        QSize hint;
        int minimumHeight = -1;
    };
    // The kept answers, forgotten first when the wrapping or the margins changed since.
    Measures &measures() const;
    void forgetMeasures();

    // The text as shown at `width`: the whole, or its first lines with the last one elided.
    QString shownText(int width) const;
    void refresh();

    QString m_fullText;
    int m_maximumLines = 0;
    mutable Measures m_measures;
    // the width the shown text was cut for; -1 while not cut for any
    int m_shownWidth = -1;
};
