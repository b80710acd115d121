#pragma once

#include <QStaticText>
#include <QString>
#include <QWidget>

#include <functional>

class SymbolButton;

// One dictionary word as a removable chip: the word in 13 px and a small cross, on a `card`
// capsule with a `border` outline. The word is painted as it is stored, never as markup. The
// cross asks the page to remove the word; the chip itself changes nothing.
class WordChip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fontSize = 13;
    static constexpr int crossSize = 9;
    static constexpr int spacing = 6;
    static constexpr int insetX = 10;
    static constexpr int insetY = 6;

    explicit WordChip(const QString &word, QWidget *parent = nullptr);

    QString word() const { return m_word; }
    // The word as searches match it, folded once when the chip is made.
    const QString &key() const { return m_key; }
    SymbolButton *removeButton() const { return m_remove; }

    // Called with the word when the cross is pressed.
    std::function<void(const QString &)> onRemove = [](const QString &) {};

    QSize sizeHint() const override { return m_size; }
    QSize minimumSizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_word;
    QString m_key;
    // laid out once: a page of chips repaints often
    QStaticText m_text;
    qreal m_textWidth = 0;
    QSize m_size;
    SymbolButton *m_remove;
};
