#include "Testing/App/RecordingViews.h"

#include "Base/UserFacingError.h"

namespace Testing {

bool RecordingNotch::show(Mode mode) {
    switch (mode) {
    case Mode::peek:
        record(QStringLiteral("show peek"));
        break;
    }
    return opens;
}

void RecordingNotch::record(const QString &name) {
    calls.append({Clock::toSeconds(m_clock.now()), name});
    traceTo(m_trace, QStringLiteral("notch.") + name);
}

RecordingIndicator::RecordingIndicator(Clock &clock, CallTrace *trace)
    : notchControls(clock, trace), m_clock(clock), m_trace(trace) {}

void RecordingIndicator::record(Call call) {
    call.at = Clock::toSeconds(m_clock.now());
    QString line = QStringLiteral("indicator.") + call.name;
    if (call.state)
        line += u' ' + call.state->describe();
    if (call.name == QStringLiteral("showFailure"))
        line += u' ' + call.what + QStringLiteral(": ") + call.error;
    traceTo(m_trace, line);
    calls.append(std::move(call));
}

void RecordingIndicator::show(PillState state, std::optional<Clock::Duration> hideAfter, std::function<void()> onTap) {
    Call call;
    call.name = QStringLiteral("show");
    call.state = std::move(state);
    if (hideAfter)
        call.seconds = Clock::toSeconds(*hideAfter);
    call.tap = bool(onTap);
    m_lastTap = std::move(onTap); // a new status replaces the tap action, as on screen
    record(std::move(call));
}

void RecordingIndicator::hide() {
    m_lastTap = {};
    record(named<RecordingIndicator::Call>(QStringLiteral("hide")));
}

void RecordingIndicator::setLevel(float level) { levels.append({Clock::toSeconds(m_clock.now()), level}); }

void RecordingIndicator::showCancelled() {
    m_lastTap = {};
    record(named<RecordingIndicator::Call>(QStringLiteral("showCancelled")));
}

void RecordingIndicator::showFailure(const QString &what, const std::exception &error) {
    m_lastTap = {};
    Call call;
    call.name = QStringLiteral("showFailure");
    call.what = what;
    call.error = UserFacingError::describe(error);
    record(std::move(call));
}

void RecordingIndicator::showNothingHeard() {
    m_lastTap = {};
    record(named<RecordingIndicator::Call>(QStringLiteral("showNothingHeard")));
}

void RecordingIndicator::showInserted() {
    m_lastTap = {};
    record(named<RecordingIndicator::Call>(QStringLiteral("showInserted")));
}

bool RecordingIndicator::tapLast() {
    if (!m_lastTap)
        return false;
    // a click hides the status first: the action is used up
    const std::function<void()> tap = std::exchange(m_lastTap, {});
    tap();
    return true;
}

const RecordingIndicator::Call *RecordingIndicator::last(const QString &name) const {
    for (auto it = calls.crbegin(); it != calls.crend(); ++it)
        if (it->name == name)
            return &*it;
    return nullptr;
}

QList<PillState> RecordingIndicator::shownStates() const {
    QList<PillState> states;
    for (const Call &call : calls)
        if (call.state)
            states.append(*call.state);
    return states;
}

void RecordingChangesPanel::show(const AppStore::Change &change) {
    calls.append({Clock::toSeconds(m_clock.now()), QStringLiteral("show"), change});
    visible = true;
    traceTo(m_trace, QStringLiteral("changes.show ") + change.transform);
}

void RecordingChangesPanel::close() {
    calls.append({Clock::toSeconds(m_clock.now()), QStringLiteral("close"), std::nullopt});
    visible = false;
    traceTo(m_trace, QStringLiteral("changes.close"));
}

} // namespace Testing
