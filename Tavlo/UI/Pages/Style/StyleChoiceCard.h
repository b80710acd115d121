#pragma once

#include <QAbstractButton>

class Appearance;
class FrameTicker;
class HoverFade;
class StyleSampleView;
class SymbolLabel;

// One card of the Style page's tone and cleanup rows: a title and its description over a sample,
// a check mark while it is the choice. Its whole area is the button; the page owns which card is
// selected and hovered and tells it, so a card only paints what it is told. The hover outline and
// the sample's highlight fade in and out.
class StyleChoiceCard final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind {
        tone,    // serif 20, the description under the title, 14 above the sample
        cleanup, // serif 24, the description under the header, 10 apart
    };

    StyleChoiceCard(Kind kind, const QString &title, const QString &description, StyleSampleView *sample,
                    FrameTicker &ticker, Appearance &appearance, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    // The pointer's card, as the page decides it.
    void setHovered(bool hovered);
    bool isHovered() const;
    // Whether hovering marks the sample (not for the level that changes nothing).
    void setHighlights(bool highlights);
    bool isFading() const;

    StyleSampleView *sample() const { return m_sample; }
    SymbolLabel *mark() const { return m_mark; }
    // The outline now: colour and width.
    QColor outlineColour() const;
    qreal outlineWidth() const { return m_selected ? 2 : 1; }

    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    void entered();
    void left();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void faded();

    Appearance &m_appearance;
    StyleSampleView *m_sample;
    SymbolLabel *m_mark;
    HoverFade *m_fade;
    bool m_selected = false;
    bool m_highlights = true;
};
