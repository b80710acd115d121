#include "Indicators/NotchScene.h"

#include "Fonts/UIFont.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

// The narrowest wing, and the padding around a label or a morph word.
constexpr double minimumSide = 56;
constexpr double labelPadding = 24;
constexpr double morphPadding = 22;
// The peek menu's wings, and the least a card mode opens beside the notch.
constexpr double menuSide = 48;

} // namespace

NotchScene::NotchScene(const TextMeasurer &measurer, QObject *parent) : QObject(parent), m_measurer(measurer) {}

NotchScene::~NotchScene() { delete m_card.data(); }

void NotchScene::setMode(NotchMode mode) {
    if (mode == m_mode)
        return;
    m_mode = std::move(mode);
    ++m_modeSequence;
    emit modeChanged();
}

void NotchScene::setNotch(QSizeF notch) {
    if (notch == m_notch)
        return;
    m_notch = notch;
    emit notchChanged();
}

void NotchScene::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    emit runningChanged();
}

void NotchScene::setCard(QWidget *card) {
    if (QWidget *old = m_card.data(); old && old != card) {
        // Later rather than now: the old card may be the one whose click asked for the new one.
        old->hide();
        old->deleteLater();
    }
    m_card = card;
    emit cardChanged();
}

void NotchScene::setCardSize(QSizeF size) {
    if (size == m_cardSize)
        return;
    m_cardSize = size;
    emit cardSizeChanged();
}

void NotchScene::setHovered(std::optional<Part> part) {
    if (part == m_hovered)
        return;
    m_hovered = part;
    emit hoveredChanged();
}

const QFont &NotchScene::labelFont() {
    static const QFont font = UIFont::system(12, QFont::Medium);
    return font;
}

const QFont &NotchScene::morphFont() {
    static const QFont font = UIFont::system(13, QFont::Medium);
    return font;
}

double NotchScene::side(const QString &text) const {
    return std::max(std::ceil(m_measurer.width(text, labelFont())) + labelPadding, minimumSide);
}

double NotchScene::sideWidth() const {
    const double cardWings = (m_cardSize.width() - m_notch.width()) / 2;
    switch (m_mode.kind()) {
    case NotchMode::Kind::transforming:
    case NotchMode::Kind::done:
    case NotchMode::Kind::note:
        return side(m_mode.text());
    case NotchMode::Kind::morphing: {
        double widest = minimumSide;
        for (const Morph &morph : m_mode.morphs())
            for (const QString *word : {&morph.from, &morph.to})
                widest = std::max(widest, std::ceil(m_measurer.width(*word, morphFont())) + morphPadding);
        return widest;
    }
    case NotchMode::Kind::changes:
        return std::max(side(m_mode.text()), cardWings);
    case NotchMode::Kind::peek:
        return menuSide;
    case NotchMode::Kind::quickSettings:
        return std::max(cardWings, menuSide);
    case NotchMode::Kind::listening:
    case NotchMode::Kind::writing:
    case NotchMode::Kind::finished:
    case NotchMode::Kind::shaking:
    case NotchMode::Kind::folded:
        break;
    }
    return minimumSide;
}

double NotchScene::openHeight() const {
    if (m_mode.isCard())
        return m_notch.height() + m_cardSize.height();
    if (m_mode.kind() == NotchMode::Kind::peek && m_hovered == Part::middle)
        return m_notch.height() + 9;
    return m_notch.height() + 4;
}

void NotchScene::settle(const NotchMode &mode) {
    QMetaObject::invokeMethod(
        this,
        [scene = QPointer<NotchScene>(this), mode] {
            if (scene)
                scene->onSettled(mode);
        },
        Qt::QueuedConnection);
}
