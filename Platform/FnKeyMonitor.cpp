#include "Platform/FnKeyMonitor.h"

#include "Platform/SyntheticInput.h"

FnKeyMonitor::FnKeyMonitor(InputEvents &input, Clock &clock) : m_input(input), m_clock(clock) {}

FnKeyMonitor::~FnKeyMonitor() = default;

bool FnKeyMonitor::start() {
    if (m_tap)
        return true;
    const InputEventMask mask = eventMaskOf(InputEventType::leftMouseDown) |
                                eventMaskOf(InputEventType::rightMouseDown) | eventMaskOf(InputEventType::keyDown) |
                                eventMaskOf(InputEventType::flagsChanged);
    // The tap dies with the monitor, so the handler never outlives `this`.
    auto tap = m_input.createListenTap(mask, [this](const InputEvent &event) {
        handle(Observed{
            .type = event.type,
            .fn = (event.flags & ModifierFlag::fn) != 0,
            .option = (event.flags & ModifierFlag::option) != 0,
            .others = event.flags &
                      (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option | ModifierFlag::command),
            .keyCode = event.keyCode,
            .synthetic = event.userData == SyntheticInput::tag,
        });
    });
    if (!tap)
        return false;
    m_tap = std::move(tap);
    m_tap->setEnabled(true);
    m_running = true;
    return true;
}

void FnKeyMonitor::stop() {
    if (m_tap)
        m_tap->setEnabled(false);
    m_tap.reset();
    m_running = false;
}

void FnKeyMonitor::handle(const Observed &event) {
    switch (event.type) {
    case InputEventType::tapDisabledByTimeout:
    case InputEventType::tapDisabledByUserInput:
        if (m_tap)
            m_tap->setEnabled(true);
        return;
    default:
        break;
    }
    if (event.synthetic)
        return;

    switch (event.type) {
    case InputEventType::keyDown:
        if (event.keyCode == escapeKeyCode) {
            onEscape();
        } else {
            onUserInput();
            chord();
        }
        return;
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
        onUserInput();
        chord();
        return;
    case InputEventType::flagsChanged: {
        // another modifier going down while fn stays down (not one that comes with fn's own press)
        const bool othersPressed = (event.others & ~m_others) != 0;
        m_others = event.others;
        if (event.option != m_optionDown) {
            m_optionDown = event.option;
            if (m_optionDown)
                onOptionDown();
        }
        if (event.fn == m_fnDown) {
            if (othersPressed)
                chord();
            return;
        }
        m_fnDown = event.fn;
        onFnChange(m_fnDown);
        if (m_fnDown)
            fnPressed();
        else
            fnReleased();
        return;
    }
    default:
        return;
    }
}

void FnKeyMonitor::fnPressed() {
    m_chord = false;
    const Clock::Duration now = m_clock.now();
    if (m_lastTapUp && now - *m_lastTapUp < doubleTapWindow) {
        m_lastTapUp.reset();
        onDoubleTap();
        return;
    }
    // ScheduledTimer cancels with the monitor, so the action never runs on a dead monitor.
    m_holdTimer.start(m_clock, Clock::seconds(holdThreshold), [this] {
        if (!m_fnDown)
            return;
        m_holding = true;
        onHoldStart();
    });
}

void FnKeyMonitor::fnReleased() {
    m_holdTimer.cancel();
    if (m_chord) {
        m_chord = false;
        m_holding = false;
    } else if (m_holding) {
        m_holding = false;
        onHoldEnd();
    } else {
        m_lastTapUp = m_clock.now();
    }
}

void FnKeyMonitor::chord() {
    if (!m_fnDown || m_chord)
        return;
    m_chord = true;
    m_holdTimer.cancel();
    onChord();
}
