#include "Indicators/FloatingCapsule.h"

#include "Indicators/PillHostingView.h"
#include "Indicators/PillView.h"

#include <QEvent>
#include <QPolygon>
#include <QVBoxLayout>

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
    m_host = new PillHostingView(m_view, cursors, m_panel.get());
    auto *layout = new QVBoxLayout(m_panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_host);
    // Not the layout's fixed size: the owner sets the frame, the view keeps its own size.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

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

    m_panel->setFrame(QRectF(QPointF(0, 0), initialSize));
    reshape();
}

FloatingCapsule::~FloatingCapsule() {
    m_host->cancelPress();
    // Nothing reshapes a panel that is being taken apart.
    m_view->removeEventFilter(m_resizeWatch);
    m_panel.reset();
}

QSizeF FloatingCapsule::fittedSize() const { return QSizeF(m_view->sizeHint()); }

void FloatingCapsule::setFrame(const QRectF &frame) {
    m_panel->setFrame(frame);
    reshape();
}

QRectF FloatingCapsule::frame() const { return m_panel->frame(); }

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
    const QRegion shape = regionOf(m_view->capsuleShape().translated(m_view->pos()));
    m_panel->setInputRegion(shape);
    if (m_panel->isTranslucent())
        m_panel->clearMask();
    else
        m_panel->setMask(shape);
}
