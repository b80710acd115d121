#include "Indicators/NotchView.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

using namespace NotchDrawing;
using ModeKind = NotchMode::Kind;

namespace {

// The side zones' highlights follow the pointer with this spring.
constexpr double highlightResponse = 0.25;
constexpr double highlightDamping = 0.75;
constexpr QPointF logoOffset{2, -1};
constexpr QPointF gearOffset{0, -1};

bool showsMenu(const NotchMode &mode) {
    return mode.kind() == ModeKind::peek || mode.kind() == ModeKind::quickSettings;
}

} // namespace

NotchView::NotchView(NotchScene &scene, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_scene(scene), m_ticker(ticker) {
    setFixedSize(viewSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setMouseTracking(true);
    m_input = snapshot();
    m_time = m_ticker.now();

    connect(&m_scene, &NotchScene::runningChanged, this, &NotchView::updateRunning);
    connect(&m_scene, &NotchScene::cardChanged, this, &NotchView::adoptCard);
    connect(&m_scene, &NotchScene::hoveredChanged, this, [this] { update(m_painted.toAlignedRect()); });
    // a shape at rest takes no frames; whatever the drawing follows moves it again
    for (const auto changed : {&NotchScene::modeChanged, &NotchScene::notchChanged, &NotchScene::cardChanged,
                               &NotchScene::cardSizeChanged, &NotchScene::hoveredChanged})
        connect(&m_scene, changed, this, &NotchView::updateRunning);
    adoptCard();
    updateRunning();
}

NotchView::~NotchView() = default;

double NotchView::highlight(NotchScene::Part part) const {
    switch (part) {
    case NotchScene::Part::logo:
        return m_highlights[0].value;
    case NotchScene::Part::gear:
        return m_highlights[1].value;
    case NotchScene::Part::middle:
        break;
    }
    return 0;
}

QRegion NotchView::shapeRegion() const {
    const QPainterPath shape = shapeTransform(m_motion, m_input).map(resting(m_motion, m_input));
    return QRegion(shape.toFillPolygon().toPolygon());
}

void NotchView::updateRunning() {
    if (!m_scene.isRunning()) {
        m_frames.reset();
        return;
    }
    m_stillFrames = 0;
    if (!m_frames) {
        m_frames = m_ticker.subscribe([this](double time) { frame(time); });
    } else if (!m_frames.isActive()) {
        // Nothing moved in the pause: the first frame after it steps as any other, not as the
        // first after a stall (which moves nothing).
        if (m_motion.last)
            m_motion.last = m_ticker.now();
        m_frames.setActive(true);
    }
}

NotchMotion::Input NotchView::snapshot() const {
    NotchMotion::Input input;
    input.mode = m_scene.mode();
    input.sequence = m_scene.modeSequence();
    input.level = m_scene.level;
    input.notch = m_scene.notch();
    input.side = m_scene.sideWidth();
    input.openHeight = m_scene.openHeight();
    input.center = viewSize.width() / 2.0;
    return input;
}

void NotchView::frame(double time) {
    m_input = snapshot();
    m_time = time;
    const NotchMotion was = m_motion;
    const std::array<NotchMotion::Spring, 2> highlightsWere = m_highlights;
    const auto settled = m_motion.step(m_input, time);
    const double dt = m_motion.clock - was.clock;
    const auto hovered = m_scene.hovered();
    const bool menu = showsMenu(m_input.mode);
    m_highlights[0].step(menu && hovered == NotchScene::Part::logo ? 1 : 0, highlightResponse, highlightDamping, dt);
    m_highlights[1].step(menu && hovered == NotchScene::Part::gear ? 1 : 0, highlightResponse, highlightDamping, dt);
    if (!menu && (m_hovered == Target::logo || m_hovered == Target::middle || m_hovered == Target::gear))
        hover(Target::none);

    placeCard();
    const QRectF painted = paintedBounds(m_motion, m_input);
    update((painted | m_painted).toAlignedRect());
    m_painted = painted;
    if (settled)
        m_scene.settle(*settled);

    // Still content costs nothing: two frames in a row that moved nothing drawn, and the
    // frames stop until the scene changes (the first frame after a pause moves nothing).
    const bool still = dt > 0 && m_motion.isStillSince(was) && NotchMotion::rests(highlightsWere[0], m_highlights[0]) &&
                       NotchMotion::rests(highlightsWere[1], m_highlights[1]);
    m_stillFrames = still ? m_stillFrames + 1 : 0;
    if (m_stillFrames >= 2 && m_frames)
        m_frames.setActive(false);
}

void NotchView::adoptCard() {
    QWidget *card = m_scene.card();
    if (card == m_card)
        return;
    m_card = card;
    m_cardMask = QRegion();
    if (!card)
        return;
    card->hide();
    card->setParent(this);
    m_cardOpacity = new QGraphicsOpacityEffect(card);
    card->setGraphicsEffect(m_cardOpacity);
    placeCard();
}

void NotchView::placeCard() {
    if (!m_card)
        return;
    const double shown = m_motion.cardShown.value;
    if (!(shown > 0.01)) {
        m_card->hide();
        return;
    }
    const QRect frame = cardRect(m_input, m_scene.cardSize()).toRect();
    if (m_card->geometry() != frame)
        m_card->setGeometry(frame);
    if (m_cardOpacity)
        m_cardOpacity->setOpacity(clamp01(shown));
    // Nothing of the card shows outside the black shape, also while it bounces or shakes.
    const QRegion mask = shapeRegion().translated(-frame.topLeft());
    if (mask != m_cardMask) {
        m_cardMask = mask;
        m_card->setMask(mask);
    }
    m_card->show();
    m_card->raise();
}

void NotchView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    NotchDrawing::draw(painter, m_motion, m_input, m_time);

    // The overlay lies inside the shape as it is drawn this frame and, like the content, never
    // over the camera housing: the ending's label slides towards the housing's edge.
    painter.setClipPath(shapeTransform(m_motion, m_input).map(contentClip(m_motion, m_input)), Qt::IntersectClip);
    if (showsMenu(m_input.mode)) {
        const Zones z = zones(m_input);
        const std::array<std::pair<QRectF, QPointF>, 2> sides{std::pair{z.logo, logoOffset}, {z.gear, gearOffset}};
        painter.setPen(Qt::NoPen);
        for (size_t i = 0; i < sides.size(); ++i) {
            const double shown = m_highlights[i].value;
            const double opacity = 0.16 * clamp01(shown);
            if (opacity <= 0.001)
                continue;
            const double scale = 0.8 + 0.2 * shown;
            QColor fill(Qt::white);
            fill.setAlphaF(float(opacity));
            painter.setBrush(fill);
            painter.drawRoundedRect(highlightRect(sides[i].first, sides[i].second, scale), 9 * scale, 9 * scale);
        }
    }
    for (const Label &label : labels(m_motion, m_input))
        paintLabel(painter, label, m_time);
}

NotchView::Target NotchView::targetAt(QPointF position) const {
    if (showsMenu(m_input.mode)) {
        const Zones z = zones(m_input);
        if (z.logo.contains(position))
            return Target::logo;
        if (z.middle.contains(position))
            return Target::middle;
        if (z.gear.contains(position))
            return Target::gear;
        return Target::none;
    }
    if (m_input.mode.kind() == ModeKind::changes && tapStrip(m_input).contains(position))
        return Target::strip;
    return Target::none;
}

void NotchView::hover(Target target) {
    if (target == m_hovered)
        return;
    const auto partOf = [](Target t) -> std::optional<NotchScene::Part> {
        switch (t) {
        case Target::logo:
            return NotchScene::Part::logo;
        case Target::middle:
            return NotchScene::Part::middle;
        case Target::gear:
            return NotchScene::Part::gear;
        case Target::none:
        case Target::strip:
            break;
        }
        return std::nullopt;
    };
    // Leaving clears the scene's hover only if it still names the zone left: another zone may
    // have been entered already.
    if (const auto left = partOf(m_hovered); left && m_scene.hovered() == left)
        m_scene.setHovered(std::nullopt);
    m_hovered = target;
    if (const auto entered = partOf(target))
        m_scene.setHovered(entered);
}

void NotchView::mouseMoveEvent(QMouseEvent *event) {
    hover(targetAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void NotchView::leaveEvent(QEvent *event) {
    hover(Target::none);
    QWidget::leaveEvent(event);
}

void NotchView::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton ? targetAt(event->position()) : Target::none;
    hover(targetAt(event->position()));
    event->accept();
}

void NotchView::mouseReleaseEvent(QMouseEvent *event) {
    const Target pressed = std::exchange(m_pressed, Target::none);
    if (event->button() != Qt::LeftButton || pressed != targetAt(event->position()))
        return;
    switch (pressed) {
    case Target::strip:
        m_scene.closeChanges();
        break;
    case Target::logo:
        m_scene.listen();
        break;
    case Target::middle:
        m_scene.toggleQuickSettings();
        break;
    case Target::gear:
        m_scene.openSettings();
        break;
    case Target::none:
        break;
    }
}
