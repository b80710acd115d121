#pragma once

#include <QLabel>

// One line of plain text that ends in "…" where the room runs out. It asks for the whole text's
// width but can shrink to nothing, and its height never depends on its width, so long lists of
// them lay out cheaply. Line breaks in the text show as spaces.
class ElidedLabel final : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    // The text as shown at the current width.
    QString shownText() const;

    // `text` on one line, its line breaks turned into spaces.
    static QString oneLine(QString text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_line;
    QSize m_hint;
};
