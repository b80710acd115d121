#include "Testing/UI/ScriptedDialogs.h"

#include <algorithm>

namespace Testing {

ScriptedDialogs::ScriptedDialogs(Clock &clock) : m_clock(clock) {}

ScriptedDialogs::~ScriptedDialogs() {
    for (const Pending &pending : m_open) {
        if (pending.timer != 0)
            m_clock.cancel(pending.timer);
    }
}

void ScriptedDialogs::confirm(Confirmation confirmation, std::function<void(bool)> answer) {
    m_requests.push_back(Request{std::move(confirmation), std::nullopt, std::nullopt});
    m_open.push_back(Pending{m_requests.size() - 1, std::move(answer), {}, {}});
    if (!m_holding)
        schedule(m_open.back());
}

void ScriptedDialogs::chooseFiles(FileRequest request, std::function<void(QStringList)> answer) {
    m_requests.push_back(Request{std::nullopt, std::move(request), std::nullopt});
    m_open.push_back(Pending{m_requests.size() - 1, {}, std::move(answer), {}});
    if (!m_holding)
        schedule(m_open.back());
}

void ScriptedDialogs::chooseApps(AppRequest request, std::function<void(QStringList)> answer) {
    m_requests.push_back(Request{std::nullopt, std::nullopt, std::move(request)});
    m_open.push_back(Pending{m_requests.size() - 1, {}, {}, std::move(answer)});
    if (!m_holding)
        schedule(m_open.back());
}

bool ScriptedDialogs::answerNext() {
    const auto waiting = std::find_if(m_open.begin(), m_open.end(), [](const Pending &p) { return p.timer == 0; });
    if (waiting == m_open.end())
        return false;
    schedule(*waiting);
    return true;
}

std::vector<Confirmation> ScriptedDialogs::confirmations() const {
    std::vector<Confirmation> result;
    for (const Request &request : m_requests) {
        if (request.confirmation)
            result.push_back(*request.confirmation);
    }
    return result;
}

int ScriptedDialogs::openCount() const { return int(m_open.size()); }

void ScriptedDialogs::schedule(Pending &pending) {
    const std::size_t index = pending.index;
    pending.timer = m_clock.schedule(Clock::Duration::zero(), [this, index] { finish(index); });
}

void ScriptedDialogs::finish(std::size_t index) {
    const auto found =
        std::find_if(m_open.begin(), m_open.end(), [index](const Pending &p) { return p.index == index; });
    if (found == m_open.end())
        return;
    Pending pending = std::move(*found);
    m_open.erase(found);
    m_requests[index].answered = true;
    // The answer may ask again: the request is closed before it runs.
    if (m_requests[index].confirmation) {
        bool accept = m_standingConfirmation;
        if (!m_confirmations.empty()) {
            accept = m_confirmations.front();
            m_confirmations.pop_front();
        }
        if (pending.onConfirm)
            pending.onConfirm(accept);
    } else if (m_requests[index].files) {
        QStringList paths;
        if (!m_files.empty()) {
            paths = std::move(m_files.front());
            m_files.pop_front();
        }
        if (pending.onFiles)
            pending.onFiles(paths);
    } else {
        QStringList ids;
        if (!m_apps.empty()) {
            ids = std::move(m_apps.front());
            m_apps.pop_front();
        }
        if (pending.onApps)
            pending.onApps(ids);
    }
}

} // namespace Testing
