#pragma once

#include <QAbstractButton>

// The secondary button: medium 13 in `ink` at 0.85, 0.5 while pressed, no fill; the whole
// rectangle takes clicks. Disabled, the whole button is drawn at 0.4. Its label is the text, or a
// symbol in the same colours once one is set, or
// a symbol before the text.
class QuietButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit QuietButton(QWidget *parent = nullptr);
    explicit QuietButton(const QString &text, QWidget *parent = nullptr);

    // Shows the named symbol at `pixelSize` instead of the text; an empty name shows the text again.
    void setSymbol(const QString &symbol, int pixelSize = 13);
    QString symbol() const { return m_symbol; }
    // Shows the named symbol before the text instead (13, 5 apart), both in the label's colours.
    void setLeadingSymbol(const QString &symbol);
    bool symbolLeads() const { return m_symbolLeads; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_symbolSize = 13;
    bool m_symbolLeads = false;
};
