#include "Tavlo/UI/Controls/ThemeScrollBars.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

constexpr int sliderMinimum = 28;
constexpr qreal handleAcross = 4; // the handle's inset from the bar's sides
constexpr qreal handleAlong = 2;  // and from its ends
constexpr double restingOpacity = 0.45;
constexpr double activeOpacity = 0.75;

// Only the scroll bar is drawn here; everything else goes to the desktop's style as before.
class ScrollBarStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            return ThemeScrollBars::extent;
        case PM_ScrollBarSliderMin:
            return sliderMinimum;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override {
        switch (hint) {
        case SH_ScrollBar_Transient: // transient bars animate on timers of their own
        case SH_ScrollBar_ContextMenu:
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl sub,
                         const QWidget *widget) const override {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar)
            return QProxyStyle::subControlRect(control, option, sub, widget);
        const bool vertical = bar->orientation == Qt::Vertical;
        const QRect groove = bar->rect;
        const int length = vertical ? groove.height() : groove.width();
        const int range = bar->maximum - bar->minimum;
        int handle = length;
        if (range > 0)
            handle = std::clamp(int(qint64(length) * bar->pageStep / (range + bar->pageStep)),
                                std::min(sliderMinimum, length), length);
        const int start =
            sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition, length - handle, bar->upsideDown);
        const auto along = [&](int from, int size) {
            return vertical ? QRect(groove.left(), groove.top() + from, groove.width(), size)
                            : QRect(groove.left() + from, groove.top(), size, groove.height());
        };
        QRect rect;
        switch (sub) {
        case SC_ScrollBarGroove:
            rect = groove;
            break;
        case SC_ScrollBarSlider:
            rect = along(start, handle);
            break;
        case SC_ScrollBarSubPage:
            rect = along(0, start);
            break;
        case SC_ScrollBarAddPage:
            rect = along(start + handle, length - start - handle);
            break;
        default: // no arrow buttons, no first and last
            return {};
        }
        return visualRect(bar->direction, groove, rect);
    }

    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex *option, const QPoint &point,
                                     const QWidget *widget) const override {
        if (control != CC_ScrollBar)
            return QProxyStyle::hitTestComplexControl(control, option, point, widget);
        for (const SubControl sub : {SC_ScrollBarSlider, SC_ScrollBarSubPage, SC_ScrollBarAddPage}) {
            if (subControlRect(control, option, sub, widget).contains(point))
                return sub;
        }
        return SC_None;
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override {
        const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        // nothing to scroll: nothing shown, the page shows through
        if (bar->maximum <= bar->minimum)
            return;
        const bool active = (bar->state & State_Sunken) ||
                            ((bar->state & State_MouseOver) && (bar->activeSubControls & SC_ScrollBarSlider));
        QColor colour = Theme::color(Theme::Role::soft);
        colour.setAlphaF(float(active ? activeOpacity : restingOpacity));
        const bool vertical = bar->orientation == Qt::Vertical;
        const qreal insetX = vertical ? handleAcross : handleAlong;
        const qreal insetY = vertical ? handleAlong : handleAcross;
        const QRectF handle = QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget))
                                  .adjusted(insetX, insetY, -insetX, -insetY);
        const qreal thickness = vertical ? handle.width() : handle.height();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        Theme::fillRoundedRect(*painter, handle, thickness / 2, colour);
        painter->restore();
    }
};

} // namespace

namespace ThemeScrollBars {

QStyle *style() {
    static QPointer<QStyle> made;
    if (!made) {
        made = new ScrollBarStyle;
        made->setParent(qApp);
    }
    return made;
}

void apply(QScrollBar *bar) {
    bar->setStyle(style());
    // the handle darkens under the pointer
    bar->setAttribute(Qt::WA_Hover);
}

void apply(QAbstractScrollArea *area) {
    apply(area->verticalScrollBar());
    apply(area->horizontalScrollBar());
}

} // namespace ThemeScrollBars
