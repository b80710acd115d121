#include "Tavlo/UI/Surfaces/Pill.h"

#include "Base/UserFacingError.h"
#include "EngineKit/TavloService.h"
#include "Indicators/CapsulePlacement.h"
#include "Indicators/FloatingCapsule.h"
#include "Tavlo/Models/Notifications.h"
#include "Tavlo/Store/UserDefaults.h"

#include <QPointer>
#include <QVariantList>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

const QString centreKey = u"pillCenter"_s;

} // namespace

Pill::Pill(Desktop &desktop, Clock &clock, FrameTicker &ticker, Notifications &notifications, CursorStack &cursors,
           std::optional<ScreenSpace> space)
    : m_desktop(desktop), m_clock(clock), m_ticker(ticker), m_notifications(notifications), m_space(space),
      m_cursors(cursors), m_notch(std::make_unique<NotchIndicator>(desktop, clock, ticker, space)) {}

Pill::~Pill() {
    cancelHide();
    if (m_cursorPushed)
        m_cursors.popAll(this);
}

std::optional<NotchMode> Pill::notchMode(const State &state) {
    switch (state.kind()) {
    case State::Case::listening:
        return NotchMode::listening();
    case State::Case::transforming:
        return NotchMode::transforming(state.as<State::Transforming>()->label);
    case State::Case::respelling:
        return NotchMode::morphing(state.as<State::Respelling>()->morphs);
    case State::Case::done: {
        const auto &done = *state.as<State::Done>();
        if (done.action)
            return NotchMode::done(*done.action);
        return NotchMode::note(done.text);
    }
    case State::Case::writing:
        return NotchMode::writing();
    case State::Case::problem:
    case State::Case::notice:
        break;
    }
    return std::nullopt;
}

void Pill::show(State state, std::optional<Clock::Duration> hideAfter, std::function<void()> onTap) {
    m_onTap = std::move(onTap);
    if (const auto mode = notchMode(state)) {
        std::function<void()> notchTap;
        if (m_onTap) {
            // Reads the tap action at click time: a later show may have replaced it.
            notchTap = [self = QPointer<Pill>(this)] {
                if (!self)
                    return;
                auto action = self->m_onTap;
                self->hide();
                if (action)
                    action();
            };
        }
        if (m_notch->show(*mode, std::move(notchTap))) {
            cancelHide();
            orderOutCapsule();
            m_hideAfter = hideAfter;
            scheduleHide();
            return;
        }
    }
    m_notch->fold();
    model.setState(state);
    if (!m_capsule)
        makePanel();
    resize();
    m_capsule->orderFront();
    m_hideAfter = hideAfter;
    scheduleHide();
}

void Pill::hide() {
    cancelHide();
    orderOutCapsule();
    if (!m_notch->isHolding())
        m_notch->fold();
    m_onTap = nullptr;
}

void Pill::setLevel(float level) {
    model.setLevel(0.4f * level + 0.6f * model.level());
    m_notch->scene.level = level;
}

void Pill::showCancelled() {
    const bool open =
        m_notch->panel() && m_notch->panel()->isOnScreen() && m_notch->scene.mode().kind() != NotchMode::Kind::folded;
    if (open) {
        cancelHide();
        m_onTap = nullptr;
        m_notch->fold();
        return;
    }
    show(State::problem(u"Cancelled"_s), Clock::milliseconds(1200));
}

void Pill::showFailure(const QString &what, const std::exception &error) {
    const auto *service = dynamic_cast<const TavloService::ServiceError *>(&error);
    if (service && service->kind() == TavloService::ServiceError::Kind::signedOut) {
        const QString name = what == u"Dictation"_s ? u"dictation"_s : u"transforms"_s;
        show(State::problem(u"Sign in to Tavlo to use "_s + name + u"."_s), Clock::seconds(4));
        emit m_notifications.tavloOpenSettings();
        return;
    }
    const QString description = UserFacingError::describe(error);
    const bool offline =
        description.contains(u"offline"_s, Qt::CaseSensitive) || description.contains(u"Internet"_s, Qt::CaseSensitive);
    show(State::problem(what + u" failed: "_s + (offline ? u"no internet connection."_s : description)),
         Clock::seconds(5));
}

void Pill::showNothingHeard() {
    cancelHide();
    m_onTap = nullptr;
    if (m_notch->shake())
        return;
    show(State::problem(u"Didn't catch that."_s), Clock::seconds(2));
}

void Pill::showInserted() {
    cancelHide();
    m_onTap = nullptr;
    if (!m_notch->show(NotchMode::finished()))
        hide();
}

void Pill::cancelHide() {
    if (m_hideTimer != 0)
        m_clock.cancel(m_hideTimer);
    m_hideTimer = 0;
}

void Pill::scheduleHide() {
    cancelHide();
    if (!m_hideAfter)
        return;
    m_hideTimer = m_clock.schedule(*m_hideAfter, [self = QPointer<Pill>(this)] {
        if (!self)
            return;
        self->m_hideTimer = 0;
        if (!self->model.hovering())
            self->hide();
    });
}

void Pill::hovered(bool on) {
    if (!on && !model.hovering())
        return; // a leave after the capsule was already taken away
    model.setHovering(on);
    if (on) {
        if (!m_cursorPushed)
            m_cursors.push(this, Qt::OpenHandCursor);
        m_cursorPushed = true;
        cancelHide();
        return;
    }
    if (m_cursorPushed)
        m_cursors.pop(this);
    m_cursorPushed = false;
    if (m_hideAfter) {
        m_hideAfter = Clock::seconds(2);
        scheduleHide();
    }
}

void Pill::click() {
    if (!m_onTap)
        return;
    auto action = m_onTap;
    hide();
    action();
}

void Pill::orderOutCapsule() {
    if (model.hovering())
        model.setHovering(false);
    if (m_cursorPushed)
        m_cursors.pop(this);
    m_cursorPushed = false;
    if (m_capsule)
        m_capsule->orderOut();
}

void Pill::makePanel() {
    m_capsule = std::make_unique<FloatingCapsule>(model, m_desktop.overlays(), m_cursors, m_ticker, m_space);
    const QPointer<Pill> self(this);
    m_capsule->onHover = [self](bool on) {
        if (self)
            self->hovered(on);
    };
    m_capsule->onClick = [self] {
        if (self)
            self->click();
    };
    m_capsule->onDragEnd = [self] {
        if (self)
            self->savePosition();
    };
}

void Pill::resize() {
    Screens &screens = m_desktop.screens();
    const auto saved = CapsulePlacement::savedCentre(UserDefaults().value(centreKey));
    const QList<Screen> list = screens.list();
    const QPointF pointer = screens.pointerLocation();
    const std::optional<Screen> main = screens.mainScreen();
    // never longer than the screen it shows on: a long message wraps and is cut instead
    if (const std::optional<Screen> screen = CapsulePlacement::screenFor(list, pointer, main))
        m_capsule->setWidthLimit(screen->visibleFrame.width());
    const auto frame = CapsulePlacement::place(list, pointer, main, m_capsule->fittedSize(), saved);
    if (!frame)
        return;
    m_capsule->setFrame(*frame);
    m_pillFrame = m_capsule->frame();
}

void Pill::savePosition() {
    const QRectF frame = m_capsule->frame();
    m_pillFrame = frame;
    const QList<Screen> list = m_desktop.screens().list();
    // The panel's own screen: the one it overlaps most.
    std::optional<Screen> own;
    double best = 0;
    for (const Screen &screen : list) {
        const QRectF overlap = screen.frame.intersected(frame);
        const double area = overlap.width() * overlap.height();
        if (area > best) {
            best = area;
            own = screen;
        }
    }
    if (const auto fractions = CapsulePlacement::save(frame, list, own))
        UserDefaults().setValue(centreKey, QVariantList{fractions->x(), fractions->y()});
}
