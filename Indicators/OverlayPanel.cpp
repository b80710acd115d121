#include "Indicators/OverlayPanel.h"

#include <QKeyEvent>
#include <QWindow>

#include <cmath>

namespace {

constexpr Qt::WindowFlags panelFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

// Whole pixels, edge by edge, so that a frame moved by a fraction keeps its size.
QRect toPixels(const QRectF &r) {
    const int left = int(std::lround(r.left()));
    const int top = int(std::lround(r.top()));
    return {left, top, int(std::lround(r.width())), int(std::lround(r.height()))};
}

} // namespace

OverlayPanel::OverlayPanel(Overlays &overlays, std::optional<ScreenSpace> space)
    : QWidget(nullptr, panelFlags), m_overlays(overlays), m_space(space) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_translucent = overlays.isCompositing();
    setAttribute(Qt::WA_TranslucentBackground, m_translucent);
}

OverlayPanel::~OverlayPanel() {
    if (m_focusTaken)
        returnFocus();
}

void OverlayPanel::setFrame(const QRectF &frame) { setPixelGeometry(toPixels(frame)); }

QRectF OverlayPanel::frame() const { return toPoints(QRect(position(), size())); }

void OverlayPanel::setPixelGeometry(const QRect &geometry) {
    m_placed = geometry.topLeft();
    setGeometry(geometry);
    tellPlace();
}

void OverlayPanel::moveTo(const QPoint &topLeft) {
    m_placed = topLeft;
    setGeometry(QRect(topLeft, size()));
    tellPlace();
}

QPoint OverlayPanel::position() const {
    if (isVisible()) {
        if (const QWindow *window = windowHandle()) {
            if (const std::optional<QPoint> shown = m_overlays.placeOf(*window))
                return *shown;
        }
    }
    return m_placed.value_or(geometry().topLeft());
}

void OverlayPanel::tellPlace() {
    // Off screen there is nothing to tell yet: orderFront tells where the window shows.
    if (isVisible() && m_placed)
        m_overlays.moving(*windowHandle(), *m_placed);
}

QRect OverlayPanel::toPixels(const QRectF &frame) const {
    const ScreenSpace space = m_space.value_or(ScreenSpace::ofPrimaryScreen());
    return ::toPixels(space.fromPoints(frame));
}

QRectF OverlayPanel::toPoints(const QRect &pixels) const {
    const ScreenSpace space = m_space.value_or(ScreenSpace::ofPrimaryScreen());
    return space.toPoints(QRectF(pixels));
}

void OverlayPanel::orderFront() {
    if (!isVisible()) {
        ensureWindow();
        // The window manager drops the states when a window is withdrawn: every show needs them.
        m_overlays.prepare(*windowHandle());
        applyInputRegion();
        // Qt may still hold a place the window manager had the window at before: it shows where
        // it was put. (A panel never put goes where the window manager places it.)
        if (m_placed) {
            if (geometry().topLeft() != *m_placed)
                setGeometry(QRect(*m_placed, size()));
            m_overlays.moving(*windowHandle(), *m_placed);
        }
        // A window the manager takes on comes up in front of the others of its layer.
        show();
        return;
    }
    raise();
}

void OverlayPanel::orderOut() {
    if (m_focusTaken)
        returnFocus();
    hide();
}

void OverlayPanel::ensureWindow() {
    const bool compositing = m_overlays.isCompositing();
    if (compositing != m_translucent) {
        // The window's visual (with or without alpha) is chosen when it is created: switching
        // takes a new native window.
        if (testAttribute(Qt::WA_WState_Created))
            destroy();
        m_translucent = compositing;
        setAttribute(Qt::WA_TranslucentBackground, m_translucent);
        // Translucency also turned off the background fill, which an opaque panel wants back.
        if (!m_translucent)
            setAttribute(Qt::WA_NoSystemBackground, false);
        emit translucencyChanged(m_translucent);
    }
    winId();
}

void OverlayPanel::setInputRegion(const QRegion &region) {
    m_inputRegion = region;
    applyInputRegion();
}

void OverlayPanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores)
        m_inputRegion = QRegion();
    else
        m_inputRegion.reset();
    applyInputRegion();
}

QRegion OverlayPanel::inputRegion() const { return m_inputRegion.value_or(QRegion(rect())); }

void OverlayPanel::applyInputRegion() {
    // Before the native window exists there is nothing to shape; orderFront sends it.
    if (QWindow *window = windowHandle(); window && testAttribute(Qt::WA_WState_Created))
        m_overlays.setInputRegion(*window, inputRegion());
}

void OverlayPanel::takeFocus() {
    if (!isVisible())
        return;
    m_focusTaken = true;
    m_overlays.takeFocus(*windowHandle());
}

void OverlayPanel::returnFocus() {
    m_focusTaken = false;
    if (QWindow *window = windowHandle())
        m_overlays.returnFocus(*window);
}

bool OverlayPanel::hasKeyFocus() const { return isActiveWindow(); }

void OverlayPanel::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OverlayPanel::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (!m_inputRegion)
        applyInputRegion();
}
