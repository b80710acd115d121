#include "LumettesKit/Lumette.h"

#include "LumettesKit/Geometry/OrbFrame.h"
#include "LumettesKit/OrbPaint.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>

#include <atomic>
#include <cmath>

namespace {

constexpr char frozenTimeProperty[] = "tavloOrbFrozenTime";

std::atomic<bool> g_reduceMotion{false};

// One element labelled with the state, shown as a picture with nothing inside.
class AccessibleLumette : public QAccessibleWidget {
public:
    explicit AccessibleLumette(QWidget *widget) : QAccessibleWidget(widget, QAccessible::Graphic) {}
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return label(static_cast<const Lumette *>(widget())->state());
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *lumetteAccessible(const QString &className, QObject *object) {
    if (className == QLatin1String("Lumette") && object && object->isWidgetType())
        return new AccessibleLumette(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

void orbFrozenTime(QWidget *widget, std::optional<double> t) {
    if (!widget)
        return;
    widget->setProperty(frozenTimeProperty, t ? QVariant(*t) : QVariant());
    // The frozen state decides whether an orb animates, so every orb below looks again.
    if (auto *orb = qobject_cast<Lumette *>(widget))
        orb->update();
    for (Lumette *orb : widget->findChildren<Lumette *>())
        orb->update();
}

std::optional<double> orbFrozenTimeAt(const QWidget *widget) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(frozenTimeProperty);
        if (value.isValid())
            return value.toDouble();
    }
    return std::nullopt;
}

Lumette::Lumette(OrbState state, OrbSize size, OrbTheme theme, double speed, bool paused,
                 std::optional<double> displaySize, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_state(state), m_size(size), m_theme(theme), m_speed(speed), m_paused(paused),
      m_displaySize(displaySize), m_ticker(ticker) {
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lumetteAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(label(state));
    const int s = int(std::ceil(side()));
    setMinimumSize(s, s);
}

Lumette::~Lumette() = default;

void Lumette::setReduceMotion(bool on) { g_reduceMotion = on; }

bool Lumette::reduceMotion() { return g_reduceMotion; }

double Lumette::side() const {
    const double shown = m_displaySize.value_or(rawValue(m_size));
    return std::isfinite(shown) && shown > 0 ? shown : rawValue(m_size);
}

QSize Lumette::sizeHint() const {
    const int s = int(std::ceil(side()));
    return {s, s};
}

bool Lumette::isDarkAppearance() const {
    switch (m_theme) {
    case OrbTheme::dark:
        return true;
    case OrbTheme::light:
        return false;
    case OrbTheme::automatic:
        break;
    }
    return palette().color(QPalette::Window).lightnessF() < 0.5;
}

bool Lumette::animating() const { return !orbFrozenTimeAt(this) && !m_paused && !reduceMotion(); }

void Lumette::updateSubscription() {
    if (isVisible() && animating()) {
        if (!m_subscription)
            m_subscription = m_ticker.subscribe([this](double t) {
                m_frameTime = t;
                update();
            });
    } else {
        m_subscription.reset();
        m_frameTime.reset();
    }
}

void Lumette::paintEvent(QPaintEvent *) {
    updateSubscription();
    const ResolvedPreset preset = resolvePreset(m_state, m_size);
    const std::optional<double> frozen = orbFrozenTimeAt(this);
    const bool still = m_paused || reduceMotion();
    const double frameTime = m_frameTime ? *m_frameTime : m_ticker.now();
    m_lastDrawTime = orbDrawTime(frozen, still, preset.speed, m_speed, frameTime);

    const double shown = side();
    QPainter painter(this);
    painter.translate((width() - shown) / 2, (height() - shown) / 2);
    PainterOrbCanvas canvas(painter);
    paintOrbFrame(canvas, orbFrame(preset, rawValue(m_size), m_lastDrawTime), shown / rawValue(m_size),
                  isDarkAppearance());
}

void Lumette::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateSubscription();
}

void Lumette::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    updateSubscription();
}

void Lumette::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        update();
}
