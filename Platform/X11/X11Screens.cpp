#include "Platform/X11/X11Screens.h"

#include "Base/Diagnostics.h"
#include "Platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <algorithm>

namespace {

// "WxH" in positive whole pixels; nothing (and one log line) for anything else.
std::optional<QSize> parseNotch(const QString &value) {
    const QStringList parts = value.split(QLatin1Char('x'));
    const auto positive = [](const QString &part) -> std::optional<int> {
        if (part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c < u'\x80'; }))
            return std::nullopt;
        bool ok = false;
        const int number = part.toInt(&ok);
        return ok && number > 0 ? std::optional<int>(number) : std::nullopt;
    };
    if (parts.size() == 2) {
        const std::optional<int> width = positive(parts[0]);
        const std::optional<int> height = positive(parts[1]);
        if (width && height)
            return QSize(*width, *height);
    }
    Diagnostics::write(QStringLiteral("TAVLO_NOTCH=\"%1\" is not WIDTHxHEIGHT in positive whole pixels: no notch")
                           .arg(value.left(64)));
    return std::nullopt;
}

QList<QScreen *> orderedScreens() {
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    return screens;
}

constexpr std::uint32_t pointerBits = (1u << XCB_INPUT_RAW_MOTION) | (1u << XCB_INPUT_RAW_BUTTON_PRESS);

} // namespace

// ---- monitors

class X11Screens::PointerMonitor final : public Monitor {
public:
    PointerMonitor(std::weak_ptr<X11Screens *> owner, std::function<void(const PointerEvent &)> onEvent)
        : m_owner(std::move(owner)), handler(std::move(onEvent)) {}
    ~PointerMonitor() override {
        const auto owner = m_owner.lock();
        if (!owner)
            return;
        X11Screens &screens = **owner;
        std::erase(screens.m_pointerMonitors, this);
        if (screens.m_pointerMonitors.empty() && screens.m_share) {
            screens.m_connection.removeRootXInputShare(screens.m_share);
            screens.m_share = 0;
        }
    }

private:
    std::weak_ptr<X11Screens *> m_owner;

public:
    std::function<void(const PointerEvent &)> handler;
};

namespace {

class ScreenChangeMonitor final : public Monitor {
public:
    explicit ScreenChangeMonitor(std::function<void()> handler) : m_handler(std::move(handler)) {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        QObject::connect(app, &QGuiApplication::screenAdded, &m_context, [this](QScreen *screen) {
            follow(screen);
            m_handler();
        });
        QObject::connect(app, &QGuiApplication::screenRemoved, &m_context, [this] { m_handler(); });
        QObject::connect(app, &QGuiApplication::primaryScreenChanged, &m_context, [this] { m_handler(); });
        for (QScreen *screen : QGuiApplication::screens())
            follow(screen);
    }

private:
    void follow(QScreen *screen) {
        QObject::connect(screen, &QScreen::geometryChanged, &m_context, [this] { m_handler(); });
        QObject::connect(screen, &QScreen::availableGeometryChanged, &m_context, [this] { m_handler(); });
    }

    std::function<void()> m_handler;
    // Every connection ends with it.
    QObject m_context;
};

} // namespace

// ---- screens

X11Screens::X11Screens(X11Connection &connection)
    : m_connection(connection), m_self(std::make_shared<X11Screens *>(this)) {
    const QString notch = qEnvironmentVariable("TAVLO_NOTCH");
    if (!notch.isEmpty())
        m_notch = parseNotch(notch);
}

X11Screens::~X11Screens() {
    m_self.reset();
    if (m_share)
        m_connection.removeRootXInputShare(m_share);
    m_connection.removeListener(m_xinputListener);
    m_connection.removeListener(m_mappingListener);
}

Screen X11Screens::describe(const QScreen &screen, const ScreenSpace &space, bool primary) const {
    Screen result;
    result.frame = space.toPoints(QRectF(screen.geometry()));
    // Qt reads _NET_WORKAREA of the current desktop for it.
    result.visibleFrame = space.toPoints(QRectF(screen.availableGeometry()));
    if (!primary || !m_notch)
        return result;

    const QRectF frame = result.frame;
    const QSizeF housing(*m_notch);
    if (housing.width() >= frame.width() || housing.height() >= frame.height()) {
        if (m_notchRefusedFor != screen.geometry().size()) {
            m_notchRefusedFor = screen.geometry().size();
            Diagnostics::write(QStringLiteral("TAVLO_NOTCH=%1x%2 does not fit the primary screen (%3x%4): no notch")
                                   .arg(m_notch->width())
                                   .arg(m_notch->height())
                                   .arg(screen.geometry().width())
                                   .arg(screen.geometry().height()));
        }
        return result;
    }
    const double top = frame.y() + frame.height();
    const double side = (frame.width() - housing.width()) / 2;
    result.topSafeAreaInset = housing.height();
    result.auxiliaryTopLeftArea = QRectF(frame.x(), top - housing.height(), side, housing.height());
    result.auxiliaryTopRightArea =
        QRectF(frame.x() + side + housing.width(), top - housing.height(), side, housing.height());
    QRectF &visible = result.visibleFrame;
    const double visibleTop = std::min(visible.y() + visible.height(), top - housing.height());
    visible.setHeight(std::max(0.0, visibleTop - visible.y()));
    return result;
}

QList<Screen> X11Screens::list() const {
    const QList<QScreen *> screens = orderedScreens();
    QList<Screen> result;
    if (screens.isEmpty())
        return result;
    const ScreenSpace space(QRectF(screens.first()->geometry()));
    for (const QScreen *screen : screens)
        result.append(describe(*screen, space, screen == screens.first()));
    return result;
}

std::optional<Screen> X11Screens::mainScreen() const {
    const QList<QScreen *> screens = orderedScreens();
    if (screens.isEmpty())
        return std::nullopt;
    const ScreenSpace space(QRectF(screens.first()->geometry()));
    const QScreen *chosen = screens.first();

    xcb_connection_t *c = m_connection.xcb();
    const xcb_window_t root = m_connection.root();
    xcb_window_t active = XCB_WINDOW_NONE;
    if (!m_connection.isBroken()) {
        if (auto r =
                m_connection.reply(xcb_get_property_reply,
                                   xcb_get_property(c, 0, root, m_connection.atom(X11Connection::Atom::netActiveWindow),
                                                    XCB_ATOM_WINDOW, 0, 1));
            r && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4)
            active = *static_cast<const xcb_window_t *>(xcb_get_property_value(r.get()));
    }
    if (active != XCB_WINDOW_NONE) {
        const auto geometry = m_connection.reply(xcb_get_geometry_reply, xcb_get_geometry(c, active));
        const auto origin =
            m_connection.reply(xcb_translate_coordinates_reply, xcb_translate_coordinates(c, active, root, 0, 0));
        if (geometry && origin) {
            const QPointF centre =
                toLogical(QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2));
            const auto holder = std::find_if(screens.begin(), screens.end(), [&](const QScreen *screen) {
                return QRectF(screen->geometry()).contains(centre);
            });
            if (holder != screens.end())
                chosen = *holder;
        }
    }
    return describe(*chosen, space, chosen == screens.first());
}

std::optional<X11Screens::PointerState> X11Screens::queryPointer() const {
    if (m_connection.isBroken())
        return std::nullopt;
    const auto r =
        m_connection.reply(xcb_query_pointer_reply, xcb_query_pointer(m_connection.xcb(), m_connection.root()));
    if (!r)
        return std::nullopt;
    return PointerState{QPoint(r->root_x, r->root_y), r->mask};
}

QPointF X11Screens::toLogical(const QPoint &native) {
    // Qt keeps a screen's origin and divides the distance from it by the screen's ratio.
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const double ratio = screen->devicePixelRatio();
        const QRectF nativeRect(logical.topLeft(), QSizeF(logical.size()) * ratio);
        if (nativeRect.contains(native))
            return QPointF(logical.topLeft()) + (QPointF(native) - QPointF(logical.topLeft())) / ratio;
    }
    return QPointF(native);
}

QPointF X11Screens::pointerLocation() const {
    const std::optional<PointerState> pointer = queryPointer();
    if (!pointer)
        return {};
    return ScreenSpace::ofPrimaryScreen().toPoints(toLogical(pointer->native));
}

bool X11Screens::isMouseButtonDown() const {
    const std::optional<PointerState> pointer = queryPointer();
    constexpr std::uint16_t anyButton =
        XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3 | XCB_BUTTON_MASK_4 | XCB_BUTTON_MASK_5;
    return pointer && (pointer->buttons & anyButton) != 0;
}

// ---- the pointer monitor

std::unique_ptr<Monitor> X11Screens::monitorPointer(std::function<void(const PointerEvent &event)> handler) {
    auto monitor = std::make_unique<PointerMonitor>(m_self, std::move(handler));
    m_pointerMonitors.push_back(monitor.get());
    if (!m_xinputListener) {
        m_xinputListener = m_connection.addListener(X11Connection::EventKind::xinput,
                                                    [this](const xcb_generic_event_t &event) { onXInput(event); });
        m_mappingListener =
            m_connection.addListener(X11Connection::EventKind::mapping, [this](const xcb_generic_event_t &event) {
                if (reinterpret_cast<const xcb_mapping_notify_event_t &>(event).request == XCB_MAPPING_POINTER)
                    refreshButtonMap();
            });
    }
    if (!m_share) {
        refreshButtonMap();
        m_lastReported.reset();
        m_share = m_connection.addRootXInputShare(pointerBits);
    }
    return monitor;
}

void X11Screens::refreshButtonMap() {
    m_buttonMap.clear();
    if (m_connection.isBroken())
        return;
    const auto r = m_connection.reply(xcb_get_pointer_mapping_reply, xcb_get_pointer_mapping(m_connection.xcb()));
    if (!r)
        return;
    const std::uint8_t *map = xcb_get_pointer_mapping_map(r.get());
    for (int i = 0; i < xcb_get_pointer_mapping_map_length(r.get()); ++i)
        m_buttonMap.append(map[i]);
}

void X11Screens::onXInput(const xcb_generic_event_t &event) {
    if (m_pointerMonitors.empty())
        return;
    const auto &generic = reinterpret_cast<const xcb_ge_generic_event_t &>(event);
    if (generic.event_type == XCB_INPUT_RAW_MOTION) {
        m_batchMoved = true;
    } else if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        // Raw events carry the physical button.
        const std::uint32_t physical = reinterpret_cast<const xcb_input_raw_button_press_event_t &>(event).detail;
        const std::uint32_t button =
            physical >= 1 && physical <= std::uint32_t(m_buttonMap.size()) ? m_buttonMap[physical - 1] : physical;
        if (button == 1)
            m_batchPresses.append(PointerEvent::Kind::leftDown);
        else if (button == 3)
            m_batchPresses.append(PointerEvent::Kind::rightDown);
        else
            return;
    } else {
        return;
    }
    if (m_batchPosted)
        return;
    // Once the events already read have been handled: one pointer query for all of them.
    m_batchPosted = true;
    QMetaObject::invokeMethod(
        &m_connection,
        [self = std::weak_ptr<X11Screens *>(m_self)] {
            if (const auto owner = self.lock())
                (*owner)->flushPointerBatch();
        },
        Qt::QueuedConnection);
}

void X11Screens::flushPointerBatch() {
    m_batchPosted = false;
    const bool moved = std::exchange(m_batchMoved, false);
    const QList<PointerEvent::Kind> presses = std::exchange(m_batchPresses, {});
    if (m_pointerMonitors.empty())
        return;
    const std::optional<PointerState> pointer = queryPointer();
    if (!pointer)
        return;
    const QPointF location = ScreenSpace::ofPrimaryScreen().toPoints(toLogical(pointer->native));
    QList<PointerEvent> events;
    // Raw motion also comes when the pointer is held at an edge: only a real move counts.
    if (moved && m_lastReported != location)
        events.append(PointerEvent{PointerEvent::Kind::moved, location});
    m_lastReported = location;
    for (const PointerEvent::Kind kind : presses)
        events.append(PointerEvent{kind, location});
    for (const PointerEvent &event : events) {
        // A handler may drop its own or another monitor: deliver to those still there.
        const std::vector<PointerMonitor *> monitors = m_pointerMonitors;
        for (PointerMonitor *monitor : monitors) {
            if (std::find(m_pointerMonitors.begin(), m_pointerMonitors.end(), monitor) != m_pointerMonitors.end())
                monitor->handler(event);
        }
    }
}

std::unique_ptr<Monitor> X11Screens::monitorScreenChanges(std::function<void()> handler) {
    return std::make_unique<ScreenChangeMonitor>(std::move(handler));
}
