#include "Indicators/FloatingCapsule.h"

#include "Indicators/PillHostingView.h"
#include "Indicators/PillView.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPolygon>
#include <QScreen>

#include <cmath>

namespace {

// Sizes of the view follow its content; the window follows the placement, so the view reports
// its own resizes to have the shape redone.
class ResizeWatch final : public QObject {
public:
    ResizeWatch(QObject *parent, std::function<void()> onResize) : QObject(parent), m_onResize(std::move(onResize)) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)
            m_onResize();
        return false;
    }

private:
    std::function<void()> m_onResize;
};

QRegion regionOf(const QPainterPath &path) { return QRegion(path.toFillPolygon().toPolygon()); }

} // namespace

FloatingCapsule::FloatingCapsule(PillModel &model, Overlays &overlays, CursorStack &cursors, FrameTicker &ticker,
                                 std::optional<ScreenSpace> space)
    : m_panel(std::make_unique<OverlayPanel>(overlays, space)) {
    m_view = new PillView(model, ticker);
    // Placed by setFrame, not by a layout: the owner sets the frame, the view keeps its own size.
    m_host = new PillHostingView(m_view, cursors, m_panel.get());

    QPalette dark = m_panel->palette();
    dark.setColor(QPalette::Window, Qt::black);
    m_panel->setPalette(dark);

    m_view->hover = [this](bool on) { onHover(on); };
    m_host->onClick = [this] { onClick(); };
    m_host->onDragEnd = [this] { onDragEnd(); };

    m_view->setTranslucent(m_panel->isTranslucent());
    connect(m_panel.get(), &OverlayPanel::translucencyChanged, this, [this](bool translucent) {
        m_view->setTranslucent(translucent);
        reshape();
    });
    m_resizeWatch = new ResizeWatch(this, [this] { reshape(); });
    m_view->installEventFilter(m_resizeWatch);

    setFrame(QRectF(QPointF(0, 0), initialSize));
}

FloatingCapsule::~FloatingCapsule() {
    m_host->cancelPress();
    // Nothing reshapes a panel that is being taken apart.
    m_view->removeEventFilter(m_resizeWatch);
    m_panel.reset();
}

QSizeF FloatingCapsule::fittedSize() const { return QSizeF(m_view->sizeHint()); }

void FloatingCapsule::setWidthLimit(std::optional<double> width) {
    m_view->setWidthLimit(width ? std::optional<int>(int(std::floor(*width))) : std::nullopt);
}

void FloatingCapsule::setFrame(const QRectF &frame) {
    const QRect full = m_panel->toPixels(frame);
    QRect window = full;
    // X takes coordinates of 16 bits, and Qt's xcb clamps what lies beyond.
    const QRect representable(QPoint(-32768, -32768), QPoint(32767, 32767));
    if (!representable.contains(full)) {
        QRect screens;
        for (const QScreen *screen : QGuiApplication::screens())
            screens |= screen->geometry();
        window = full & screens & representable;
        if (window.isEmpty())
            window = QRect(full.topLeft(), QSize(1, 1)) & representable;
    }
    m_panel->setPixelGeometry(window);
    m_host->setGeometry(QRect(full.topLeft() - window.topLeft(), full.size()));
    reshape();
}

QRectF FloatingCapsule::frame() const {
    // the window moves with a drag; the capsule keeps its place inside it
    return m_panel->toPoints(QRect(m_panel->position() + m_host->pos(), m_host->size()));
}

void FloatingCapsule::orderFront() {
    m_panel->setIgnoresMouseEvents(false);
    m_panel->orderFront();
    reshape();
}

void FloatingCapsule::orderOut() {
    m_host->cancelPress();
    m_panel->orderOut();
}

bool FloatingCapsule::isOnScreen() const { return m_panel->isOnScreen(); }

void FloatingCapsule::reshape() {
    const QRegion shape = regionOf(m_view->capsuleShape().translated(m_view->mapTo(m_panel.get(), QPoint(0, 0))));
    m_panel->setInputRegion(shape);
    if (m_panel->isTranslucent())
        m_panel->clearMask();
    else
        m_panel->setMask(shape);
}
