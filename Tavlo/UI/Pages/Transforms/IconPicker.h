#pragma once

#include "Tavlo/UI/Controls/HoverState.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class FrameTicker;
class HoverFade;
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
    ~IconPicker() override;

    // The fill of a cell: `panel` when selected, `panel` at 0.7 when hovered, else clear.
    static QColor fill(bool selected, bool hovered);
    // The fill a cell is drawn with now: the hover's fades in and out with the kit's hover fade.
    QColor cellFill(const QString &name) const;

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
    // Points the cell's fade at whether it is hovered now.
    void fadeCell(const QString &name);

    QString m_selected;
    std::function<void(QString)> m_choose;
    HoverState<QString> m_hover;
    FrameTicker &m_ticker;
    // one per cell the pointer has been over
    std::map<QString, std::unique_ptr<HoverFade>> m_fades;
    QList<Item> m_items;
    QList<Title> m_titles;
    int m_height = 0;
};
