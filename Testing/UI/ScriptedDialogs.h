#pragma once

#include "Base/Clock.h"
#include "Tavlo/UI/Controls/Dialogs.h"

#include <QStringList>

#include <deque>
#include <optional>
#include <vector>

namespace Testing {

// The dialogs as a script: every request is recorded, and answered on a later clock turn (a
// runDue() or any advance) with the next queued answer of its kind, else the standing one
// (Cancel; no files). While holding, requests wait for answerNext(). Answers still pending when
// the dialogs go are dropped, never called.
class ScriptedDialogs final : public Dialogs {
public:
    struct Request {
        // Exactly one of the three is set.
        std::optional<Confirmation> confirmation;
        std::optional<FileRequest> files;
        std::optional<AppRequest> apps;
        bool answered = false;
    };

    explicit ScriptedDialogs(Clock &clock);
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs &) = delete;
    ScriptedDialogs &operator=(const ScriptedDialogs &) = delete;

    void confirm(Confirmation confirmation, std::function<void(bool)> answer) override;
    void chooseFiles(FileRequest request, std::function<void(QStringList)> answer) override;
    void chooseApps(AppRequest request, std::function<void(QStringList)> answer) override;

    // The next confirmation answers `accept`; the next open panel answers `paths`.
    void queueConfirmation(bool accept) { m_confirmations.push_back(accept); }
    void queueFiles(QStringList paths) { m_files.push_back(std::move(paths)); }
    // The next application chooser answers `ids` (the standing answer is none: cancelled).
    void queueApps(QStringList ids) { m_apps.push_back(std::move(ids)); }
    // Answers every later confirmation that has no queued answer.
    void setStandingConfirmation(bool accept) { m_standingConfirmation = accept; }

    // Holding: requests stay open until answerNext() (nothing is answered on its own).
    void setHolding(bool holding) { m_holding = holding; }
    // Answers the oldest open request from the script, on the next clock turn. False when none
    // is open.
    bool answerNext();

    // Every request so far, in order.
    const std::vector<Request> &requests() const { return m_requests; }
    // The confirmations asked so far, in order.
    std::vector<Confirmation> confirmations() const;
    int openCount() const;

private:
    struct Pending {
        std::size_t index;
        std::function<void(bool)> onConfirm;
        std::function<void(QStringList)> onFiles;
        std::function<void(QStringList)> onApps;
        Clock::TimerId timer = 0;
    };

    void schedule(Pending &pending);
    void finish(std::size_t index);

    Clock &m_clock;
    std::vector<Request> m_requests;
    std::deque<Pending> m_open;
    std::deque<bool> m_confirmations;
    std::deque<QStringList> m_files;
    std::deque<QStringList> m_apps;
    bool m_standingConfirmation = false;
    bool m_holding = false;
};

} // namespace Testing
