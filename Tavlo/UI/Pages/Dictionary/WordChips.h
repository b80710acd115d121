#pragma once

#include <QHash>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QStaticText>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Appearance;

// The dictionary's words as removable chips, flowed left to right and wrapped like words in a
// paragraph (8 apart, rows too). Each chip is the word in 13 px and a small cross on a `card`
// capsule with a `border` outline; the word is painted as it is stored, never as markup. The
// chips are painted by this one widget: a page of a thousand words would otherwise lay out and
// paint two thousand widgets. Each cross still acts as a plain button: a click, Space while it
// has the focus (Tab moves from cross to cross), its tool tip "Remove <word>", and a button of
// that name to accessibility tools. The cross asks the page to remove the word; the chips
// themselves change nothing.
class WordChips final : public QWidget {
    Q_OBJECT

public:
    static constexpr int fontSize = 13;
    static constexpr int crossSize = 9;
    // the cross's button, a little larger than its glyph
    static constexpr int crossSlot = crossSize + 6;
    static constexpr int spacing = 6;
    static constexpr int insetX = 10;
    static constexpr int insetY = 6;
    static constexpr int gap = 8;

    explicit WordChips(Appearance &appearance, QWidget *parent = nullptr);
    ~WordChips() override;

    // One chip per word, in this order. A chip whose word (and which of its equal words it is)
    // was shown before is kept with its measurements; only new words are measured.
    void setWords(const QStringList &words);
    // Shows only the chips whose folded word contains the key; an empty key shows all.
    void setSearchKey(const QString &key);

    // The chips in their order, shown or not.
    int count() const { return int(m_chips.size()); }
    QString word(int index) const { return m_chips.at(std::size_t(index))->word; }
    bool isShown(int index) const { return m_chips.at(std::size_t(index))->shown; }
    // Where a shown chip and its cross are, in this widget; empty for a hidden chip.
    QRect chipRect(int index) const;
    QRect crossRect(int index) const;
    // The cross's tool tip under a point, empty elsewhere.
    QString toolTipAt(const QPoint &point) const;
    // The chip whose cross has the keyboard focus, none while the chips don't have it.
    std::optional<int> focusedCross() const;
    // How many chips were made and dropped so far.
    int chipsMade() const { return m_made; }
    int chipsDropped() const { return m_dropped; }

    // Called with the word when its cross is pressed.
    std::function<void(const QString &)> onRemove = [](const QString &) {};

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // For the accessibility interface: the shown chips and a press of one's cross.
    QList<int> shownIndexes() const;
    quint64 serial(int index) const { return m_chips.at(std::size_t(index))->serial; }
    int indexOfSerial(quint64 serial) const;
    void press(int index);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Chip {
        QString word;
        QString key;
        // laid out once: the chips repaint often
        QStaticText text;
        QSize size;
        QPoint place;
        bool shown = true;
        quint64 serial = 0;
    };
    // one chip per stored entry: the word and which of its equal entries it is
    using ChipKey = std::pair<QString, int>;

    std::unique_ptr<Chip> makeChip(const QString &word);
    QList<QSizeF> shownSizes() const;
    // After the chips or their shown set changed: new places, new room, a repaint.
    void chipsChanged();
    void place();
    int crossAt(const QPoint &point) const;
    void setDown(std::optional<quint64> serial);
    void moveFocus(std::optional<quint64> serial);
    void paintChip(QPainter &painter, const Chip &chip) const;

    std::vector<std::unique_ptr<Chip>> m_chips;
    quint64 m_nextSerial = 1;
    // the cross held by the mouse or Space, the one shown pressed, and the one with the focus
    std::optional<quint64> m_held;
    std::optional<quint64> m_down;
    bool m_downByKey = false;
    std::optional<quint64> m_focus;
    mutable std::pair<int, int> m_heightFor{-1, 0};
    int m_made = 0;
    int m_dropped = 0;
};
