#pragma once

#include <QLayout>
#include <QList>

// Cards in as many columns as fit: n = max(1, ⌊(W + spacing) / (minimum + spacing)⌋) columns, each
// min(maximum, (W − spacing·(n − 1)) / n) wide, from the leading edge, `spacing` apart both ways;
// each row is as high as its highest card at that width.
class AdaptiveGridLayout final : public QLayout {
public:
    static constexpr int minimumWidth = 200;
    static constexpr int maximumWidth = 320;
    static constexpr int gap = 14;

    struct Columns {
        int count = 1;
        qreal width = 0;
        bool operator==(const Columns &) const = default;
    };
    // The columns for a width of `width`.
    static Columns columns(int width);

    explicit AdaptiveGridLayout(QWidget *parent = nullptr);
    ~AdaptiveGridLayout() override;

    // Makes `widgets` the cells, in this order: the widgets already held keep their items, the
    // others are added, and held ones missing from the list are taken out (not deleted).
    void setWidgets(const QList<QWidget *> &widgets);
    QList<QWidget *> widgets() const;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
};
