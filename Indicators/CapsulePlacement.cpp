#include "Indicators/CapsulePlacement.h"

#include <QLocale>
#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace CapsulePlacement {

namespace {

constexpr double topGap = 6;

std::optional<double> number(const QVariant &item) {
    switch (item.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        const double value = item.toDouble();
        return std::isfinite(value) ? std::optional(value) : std::nullopt;
    }
    case QMetaType::QString: {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double value = c.toDouble(item.toString().trimmed(), &ok);
        return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

const Screen *screenHolding(const QList<Screen> &screens, const QPointF &point) {
    const auto found =
        std::find_if(screens.begin(), screens.end(), [&](const Screen &screen) { return holds(screen.frame, point); });
    return found == screens.end() ? nullptr : &*found;
}

double clamp(double value, double low, double high) {
    // Not std::clamp: the order of the bounds is the point (the upper one wins when they cross).
    return std::min(std::max(value, low), high);
}

} // namespace

bool holds(const QRectF &frame, const QPointF &point) {
    return point.x() >= frame.left() && point.x() < frame.left() + frame.width() && point.y() > frame.top() &&
           point.y() <= frame.top() + frame.height();
}

std::optional<QPointF> savedCentre(const QVariant &value) {
    const int type = value.metaType().id();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return std::nullopt;
    const QVariantList items = value.toList();
    if (items.size() != 2)
        return std::nullopt;
    const auto fx = number(items[0]);
    const auto fy = number(items[1]);
    if (!fx || !fy)
        return std::nullopt;
    return QPointF(*fx, *fy);
}

std::optional<Screen> screenFor(const QList<Screen> &screens, const QPointF &pointer,
                                const std::optional<Screen> &mainScreen) {
    if (const Screen *screen = screenHolding(screens, pointer))
        return *screen;
    return mainScreen;
}

std::optional<QRectF> place(const QList<Screen> &screens, const QPointF &pointer,
                            const std::optional<Screen> &mainScreen, const QSizeF &size,
                            const std::optional<QPointF> &saved) {
    const std::optional<Screen> screen = screenFor(screens, pointer, mainScreen);
    if (!screen)
        return std::nullopt;

    // Points: top() is the lower edge, top() + height() the upper one.
    const QRectF v = screen->visibleFrame;
    const double minX = v.left(), maxX = v.left() + v.width();
    const double minY = v.top(), maxY = v.top() + v.height();
    const double w = size.width(), h = size.height();

    QPointF centre(v.center().x(), maxY - topGap - h / 2);
    if (saved)
        centre = QPointF(minX + saved->x() * v.width(), minY + saved->y() * v.height());

    const double x = clamp(centre.x() - w / 2, minX, maxX - w);
    const double y = clamp(centre.y() - h / 2, minY, maxY - h);
    return QRectF(x, y, w, h);
}

std::optional<QPointF> save(const QRectF &frame, const QList<Screen> &screens,
                            const std::optional<Screen> &panelScreen) {
    const QPointF centre = frame.center();
    const Screen *screen = screenHolding(screens, centre);
    if (!screen && panelScreen)
        screen = &*panelScreen;
    if (!screen)
        return std::nullopt;
    const QRectF v = screen->visibleFrame;
    if (v.width() <= 0 || v.height() <= 0)
        return std::nullopt;
    return QPointF((centre.x() - v.left()) / v.width(), (centre.y() - v.top()) / v.height());
}

} // namespace CapsulePlacement
