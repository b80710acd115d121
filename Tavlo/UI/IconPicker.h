#pragma once

#include "Tavlo/UI/HoverState.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct UiContext;

// The grid of symbols a transform's icon is chosen from, in the pack's titled groups. It stores
// nothing and never closes itself: a click on a cell calls `choose` with the symbol's name, also
// on the cell already selected.
class IconPicker final : public QWidget {
    Q_OBJECT

public:
    static constexpr int width = 340;
    static constexpr int padding = 16;
    static constexpr int columns = 8;
    static constexpr int cell = 34;
    static constexpr int spacing = 6;
    static constexpr int groupSpacing = 14;
    static constexpr int titleSize = 11;
    static constexpr int symbolSize = 14;
    static constexpr qreal radius = 8;

    IconPicker(QString selected, std::function<void(QString)> choose, const UiContext &context,
               QWidget *parent = nullptr);

    // The fill of a cell: `panel` when selected, `panel` at 0.7 when hovered, else clear.
    static QColor fill(bool selected, bool hovered);

    // Where each symbol's cell is.
    QRectF cellRect(const QString &name) const;
    const std::optional<QString> &hovered() const { return m_hover.current(); }
    // The pointer entering and leaving a cell.
    void enterCell(const QString &name);
    void leaveCell(const QString &name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Item {
        QString name;
        QRectF rect;
    };
    struct Title {
        QString text;
        QRectF rect;
    };
    std::optional<QString> nameAt(QPointF point) const;

    QString m_selected;
    std::function<void(QString)> m_choose;
    HoverState<QString> m_hover;
    QList<Item> m_items;
    QList<Title> m_titles;
    int m_height = 0;
};
