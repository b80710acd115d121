#include "Tavlo/UI/Controls/KeyCaps.h"

#include "Tavlo/UI/Controls/Theme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int capSpacing = 3;

struct CapStyle {
    QFont font;
    int insetX, insetY;
};

CapStyle styleFor(bool small) {
    return small ? CapStyle{Theme::font(10, QFont::Medium), 5, 2} : CapStyle{Theme::font(11, QFont::Medium), 6, 3};
}

// Caps on whole pixels, so their 1-pixel outlines stay sharp.
struct CapLayout {
    std::vector<QRect> caps;
    QSize size;
};

CapLayout layOut(const QStringList &labels, const CapStyle &style) {
    const QFontMetricsF metrics(style.font);
    const int height = int(std::ceil(metrics.height())) + 2 * style.insetY;
    CapLayout out;
    int x = 0;
    for (const QString &label : labels) {
        if (!out.caps.empty())
            x += capSpacing;
        const int width = int(std::ceil(metrics.horizontalAdvance(label))) + 2 * style.insetX;
        out.caps.emplace_back(x, 0, width, height);
        x += width;
    }
    out.size = QSize(x, height);
    return out;
}

} // namespace

KeyCaps::KeyCaps(QWidget *parent) : KeyCaps(std::nullopt, false, parent) {}

KeyCaps::KeyCaps(std::optional<Shortcut> shortcut, bool small, QWidget *parent)
    : QWidget(parent), m_shortcut(std::move(shortcut)), m_small(small) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    changed();
}

void KeyCaps::setShortcut(std::optional<Shortcut> shortcut) {
    if (shortcut == m_shortcut)
        return;
    m_shortcut = std::move(shortcut);
    changed();
}

void KeyCaps::setSmall(bool small) {
    if (small == m_small)
        return;
    m_small = small;
    changed();
}

void KeyCaps::changed() {
    setAccessibleName(m_shortcut ? m_shortcut->display() : u"No shortcut"_s);
    updateGeometry();
    update();
}

QStringList KeyCaps::names(const Shortcut &shortcut) {
    QStringList out;
    if (shortcut.modifiers & Shortcut::control)
        out.append(u"Ctrl"_s);
    if (shortcut.modifiers & Shortcut::option)
        out.append(u"Alt"_s);
    if (shortcut.modifiers & Shortcut::shift)
        out.append(u"Shift"_s);
    if (shortcut.modifiers & Shortcut::command)
        out.append(u"Super"_s);
    return out;
}

QStringList KeyCaps::labels(const std::optional<Shortcut> &shortcut) {
    if (!shortcut)
        return {u"No shortcut"_s};
    QStringList out = names(*shortcut);
    out.append(shortcut->key);
    return out;
}

QSize KeyCaps::sizeHint() const { return layOut(labels(m_shortcut), styleFor(m_small)).size; }

void KeyCaps::changeEvent(QEvent *event) {
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void KeyCaps::paintEvent(QPaintEvent *) {
    const QStringList texts = labels(m_shortcut);
    const CapStyle style = styleFor(m_small);
    const CapLayout layout = layOut(texts, style);
    const bool dark = Theme::isDark();
    const QColor fill = Theme::color(Theme::Role::panel, dark);
    const QColor outline = Theme::color(Theme::Role::border, dark);
    const QColor text = palette().color(foregroundRole());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(style.font);
    // the row is centred on the widget's height
    painter.translate(0, (height() - layout.size.height()) / 2);
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QRectF cap = layout.caps[std::size_t(i)];
        Theme::fillRoundedRect(painter, cap, Theme::Metric::capRadius, fill);
        Theme::strokeInside(painter, cap, Theme::Metric::capRadius, outline);
        painter.setPen(text);
        painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, texts[i]);
    }
}
