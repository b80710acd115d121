#pragma once

#include <QLayout>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Places its items left to right at their ideal sizes and wraps to a new row when the next item
// would pass the available width, like words in a paragraph. The first item of a row never
// wraps, so an item wider than the width gets a row of its own and overflows to the right.
class FlowLayout : public QLayout {
public:
    // The width measured with when no width is proposed.
    static constexpr qreal defaultWidth = 600;

    // The size the rows need for the items' ideal sizes under a proposed width (none: 600).
    static QSizeF measure(const QList<QSizeF> &sizes, std::optional<qreal> width, qreal spacing);
    // The top-left corner of every item placed inside the bounds, by the same wrap rule.
    static QList<QPointF> place(const QList<QSizeF> &sizes, QRectF bounds, qreal spacing);

    explicit FlowLayout(QWidget *parent = nullptr, int spacing = 8);
    ~FlowLayout() override;
    FlowLayout(const FlowLayout &) = delete;
    FlowLayout &operator=(const FlowLayout &) = delete;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // Empty: an over-wide item overflows and never stops the window from shrinking.
    QSize minimumSize() const override { return {0, 0}; }
    void setGeometry(const QRect &rect) override;

private:
    // The ideal sizes of the visible items, measured afresh on every pass.
    QList<QSizeF> visibleSizes(QList<QLayoutItem *> *items = nullptr) const;
    qreal gap() const;

    QList<QLayoutItem *> m_items;
};
