#pragma once

#include "Tavlo/UI/Pages/Style/StyleSamples.h"

#include <QWidget>

#include <functional>

class QTextLayout;

// A sample of the Style page in one of its looks, its spans painted with a QTextLayout (never
// markup). The text and spans come from a source asked with the highlight and the theme's current
// colours, so a change of appearance shows on the next paint.
class StyleSampleView final : public QWidget {
    Q_OBJECT

public:
    enum class Look {
        bubble,  // a message: 13 px, padding 12, radius 12 on accent at 10 %
        chat,    // a chat line: 13 px, 10 in from a 2-px capsule of accent at 50 %
        mail,    // a mail: the sender "Alex Doe" 8 above the 13-px text
        plain,   // the 13-px text alone
        box,     // the emoji sentence: 13 px, padding 12, radius 12 on accent at 8 %
        cleanup, // a cleanup sample: 12 px italic, padding 10, radius 10 on accent at 8 %
    };
    using Source = std::function<StyleSamples::Styled(bool highlight, const StyleSamples::Colours &colours)>;

    StyleSampleView(Look look, Source source, QWidget *parent = nullptr);

    static Look look(StyleContext context);
    static StyleSamples::Colours colours();

    // The highlight on or off, its colours at `strength` (0..1) while it fades.
    void setHighlight(bool on, double strength = 1);
    bool highlight() const { return m_highlight; }
    // Asks the source again (its input changed).
    void refresh();

    // What is shown now, at full strength.
    StyleSamples::Styled styled() const;
    QString text() const { return m_text; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QMargins padding() const;
    int header() const;
    // The text as laid out: its line breaks made the layout's own.
    static QString laidOut(QString text);
    qreal layOut(QTextLayout &layout, qreal width) const;

    Look m_look;
    Source m_source;
    bool m_highlight = false;
    double m_strength = 1;
    QString m_text;
};
