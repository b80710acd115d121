#pragma once

#include "EngineKit/LiveSession.h"
#include "Testing/App/CallTrace.h"
#include "Testing/App/ScriptedAnswer.h"
#include "Testing/TaskRunner.h"

#include <QList>
#include <QString>

#include <deque>
#include <memory>
#include <vector>

namespace Testing {

// Live sessions that open nothing: each records its credential, options and every call with its
// virtual time; start() and finish() end as scripted (queued answers first, then the standing
// one), always on a later clock turn. A held answer waits for release(); one still held when its
// session is destroyed ends with a connection error on the next turn, as a real session's waits
// do. The records outlive the sessions (the controllers own and drop those).
class ScriptedSessions {
public:
    struct Event {
        double at = 0;              // virtual seconds
        QString name;               // "start", "send", "finish", "close"
        std::vector<float> samples; // send
        Clock::Duration timeout{0}; // finish
        bool operator==(const Event &) const = default;
    };
    struct Record {
        GeminiLiveCredential credential;
        GeminiLiveOptions options;
        QList<Event> events;
        bool destroyed = false;

        QStringList names() const;
        // Every sample sent, in order.
        std::vector<float> samples() const;
    };

    explicit ScriptedSessions(Clock &clock, CallTrace *trace = nullptr);
    ~ScriptedSessions();

    LiveSessionFactory factory();

    // One record per session made, in order.
    const std::vector<std::shared_ptr<Record>> &sessions() const;
    // The newest; null when none was made.
    std::shared_ptr<Record> last() const;

    std::deque<Answer<Unit>> &startAnswers();
    Answer<Unit> &standingStart();
    std::deque<Answer<QString>> &finishAnswers();
    // Without a script: the empty transcript.
    Answer<QString> &standingFinish();

    // Releases the oldest held start() or finish(); it answers on the next clock turn. False when
    // none is held.
    bool release();
    int heldCount() const;

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace Testing
