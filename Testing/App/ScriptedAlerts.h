#pragma once

#include "Tavlo/Models/Alerts.h"
#include "Testing/App/CallTrace.h"

#include <QList>

#include <optional>

namespace Testing {

// Alerts answered from a script: each run() records the alert and answers the next scripted
// choice (a button's title), or closes the alert when the script is used up.
class ScriptedAlerts final : public Alerts {
public:
    explicit ScriptedAlerts(CallTrace *trace = nullptr) : m_trace(trace) {}

    // The button chosen at the next alert; none closes it.
    void answer(std::optional<QString> buttonTitle) { m_answers.append(std::move(buttonTitle)); }

    std::optional<int> run(const Alert &alert) override {
        shown.append(alert);
        traceTo(m_trace, QStringLiteral("alerts.run ") + alert.message);
        if (m_answers.isEmpty())
            return std::nullopt;
        const std::optional<QString> choice = m_answers.takeFirst();
        if (!choice)
            return std::nullopt;
        const qsizetype index = alert.buttons.indexOf(*choice);
        if (index < 0)
            return std::nullopt;
        return int(index);
    }

    QList<Alert> shown;

private:
    CallTrace *m_trace;
    QList<std::optional<QString>> m_answers;
};

} // namespace Testing
