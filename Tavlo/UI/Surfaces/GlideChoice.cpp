#include "Tavlo/UI/Surfaces/GlideChoice.h"

#include "Fonts/UIFont.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

const QColor trackColour(42, 42, 45);
const QColor highlightColour(180, 154, 239);
const QColor selectedTitleColour(27, 27, 29);
const QColor titleColour(164, 164, 168);

constexpr int titleSize = 13;
// The longest frame step a glide takes: a stalled frame slows the glide rather than making it jump.
constexpr double longestStep = 1.0 / 30;
// Closer than this, and slower, the highlight has arrived.
constexpr double restDistance = 0.02; // points
constexpr double restSpeed = 0.2;     // points per second

std::array<double, 4> centreAndSize(const QRectF &rect) {
    return {rect.center().x(), rect.center().y(), rect.width(), rect.height()};
}

} // namespace

GlideChoice::GlideChoice(QList<Option> options, FrameTicker &ticker, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_ticker(ticker),
      m_titleFont(UIFont::system(titleSize, QFont::Normal)),
      m_selectedTitleFont(UIFont::system(titleSize, QFont::Medium)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card hangs in a window that never takes the keyboard.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

std::optional<int> GlideChoice::selection() const {
    if (!m_selected)
        return std::nullopt;
    return m_options[*m_selected].value;
}

void GlideChoice::setSelection(std::optional<int> value) {
    const std::optional<qsizetype> index = indexOf(value);
    if (index == m_selected)
        return;
    m_selected = index;
    stopGlide();
    update();
}

std::optional<qsizetype> GlideChoice::indexOf(std::optional<int> value) const {
    if (!value)
        return std::nullopt;
    for (qsizetype i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == *value)
            return i;
    return std::nullopt;
}

QRectF GlideChoice::segmentRect(qsizetype index) const {
    const QRectF inner = QRectF(rect()).adjusted(padding, padding, -padding, -padding);
    const qreal width = m_options.isEmpty() ? 0 : inner.width() / qreal(m_options.size());
    return {inner.left() + qreal(index) * width, inner.top(), width, inner.height()};
}

std::optional<QRectF> GlideChoice::highlightRect() const {
    if (!m_selected)
        return std::nullopt;
    if (!m_frames)
        return segmentRect(*m_selected);
    const auto &[x, y, w, h] = m_glide;
    return QRectF(x.value - w.value / 2, y.value - h.value / 2, w.value, h.value);
}

std::optional<qsizetype> GlideChoice::segmentAt(const QPointF &point) const {
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const QRectF segment = segmentRect(i);
        // the padding belongs to the outer segments, so the whole track is clickable
        const bool inside = point.x() >= (i == 0 ? 0 : segment.left()) &&
                            point.x() < (i + 1 == m_options.size() ? width() : segment.right());
        if (inside && point.y() >= 0 && point.y() < height)
            return i;
    }
    return std::nullopt;
}

void GlideChoice::mousePressEvent(QMouseEvent *event) {
    m_pressed = event->button() == Qt::LeftButton ? segmentAt(event->position()) : std::nullopt;
    event->accept();
}

void GlideChoice::mouseReleaseEvent(QMouseEvent *event) {
    const std::optional<qsizetype> pressed = std::exchange(m_pressed, std::nullopt);
    event->accept();
    if (event->button() != Qt::LeftButton || !pressed || segmentAt(event->position()) != pressed)
        return;
    pick(*pressed);
}

void GlideChoice::pick(qsizetype index) {
    if (index == m_selected)
        return;
    const std::optional<QRectF> from = highlightRect();
    m_selected = index;
    if (from) {
        // The one highlight travels from where it is now, also from mid-glide.
        if (!m_frames) {
            const std::array<double, 4> start = centreAndSize(*from);
            for (std::size_t i = 0; i < m_glide.size(); ++i)
                m_glide[i] = {start[i], 0};
            m_lastFrame = m_ticker.now();
            m_frames = m_ticker.subscribe([this](double time) { frame(time); });
        }
    }
    update();
    emit picked(m_options[index].value);
}

void GlideChoice::frame(double time) {
    const double dt = std::clamp(time - m_lastFrame, 0.0, longestStep);
    m_lastFrame = time;
    const std::array<double, 4> target = centreAndSize(segmentRect(*m_selected));
    bool resting = true;
    for (std::size_t i = 0; i < m_glide.size(); ++i) {
        NotchMotion::Spring &spring = m_glide[i];
        spring.step(target[i], response, damping, dt);
        resting = resting && std::abs(target[i] - spring.value) < restDistance && std::abs(spring.velocity) < restSpeed;
    }
    if (resting)
        stopGlide();
    update();
}

void GlideChoice::stopGlide() { m_frames.reset(); }

QSize GlideChoice::sizeHint() const {
    qreal widest = 0;
    for (const Option &option : m_options)
        widest = std::max(widest, QFontMetricsF(m_selectedTitleFont).horizontalAdvance(option.title));
    return {int(std::ceil((widest + 16) * qreal(m_options.size()))) + 2 * padding, height};
}

QSize GlideChoice::minimumSizeHint() const { return {2 * padding, height}; }

void GlideChoice::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), trackRadius, trackRadius);
    painter.fillPath(track, trackColour);

    if (const std::optional<QRectF> highlight = highlightRect()) {
        QPainterPath path;
        path.addRoundedRect(*highlight, highlightRadius, highlightRadius);
        painter.fillPath(path, highlightColour);
    }

    for (qsizetype i = 0; i < m_options.size(); ++i) {
        const bool selected = i == m_selected;
        const QRectF segment = segmentRect(i);
        const QFont &font = selected ? m_selectedTitleFont : m_titleFont;
        painter.setFont(font);
        painter.setPen(selected ? selectedTitleColour : titleColour);
        const QString title =
            QFontMetricsF(font).elidedText(m_options[i].title, Qt::ElideRight, std::max<qreal>(0, segment.width() - 4));
        painter.drawText(segment, Qt::AlignCenter | Qt::TextSingleLine, title);
    }
}
