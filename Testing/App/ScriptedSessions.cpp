#include "Testing/App/ScriptedSessions.h"

#include "EngineKit/GeminiLive.h"

#include <QSet>

#include <variant>

namespace Testing {

using Held = std::variant<std::shared_ptr<PendingAnswer<Unit>>, std::shared_ptr<PendingAnswer<QString>>>;

struct ScriptedSessions::Shared {
    Clock &clock;
    CallTrace *trace = nullptr;
    std::vector<std::shared_ptr<Record>> records;
    std::deque<Answer<Unit>> startAnswers;
    Answer<Unit> standingStart = Answer<Unit>::with({});
    std::deque<Answer<QString>> finishAnswers;
    Answer<QString> standingFinish = Answer<QString>::with({});
    std::vector<Held> held; // oldest first
};

namespace {

bool releaseHeld(Clock &clock, Held held) {
    std::visit([&](auto &pending) { std::decay_t<decltype(*pending)>::deliverSoon(clock, pending); }, held);
    return true;
}

class ScriptedSession final : public LiveSession {
public:
    ScriptedSession(std::shared_ptr<ScriptedSessions::Shared> shared, std::shared_ptr<ScriptedSessions::Record> record)
        : m_shared(std::move(shared)), m_record(std::move(record)) {}

    ~ScriptedSession() override {
        m_record->destroyed = true;
        // what this session still waits for ends as a real session's waits do when it goes
        const GeminiLiveError gone(GeminiLiveError::Kind::connection, QStringLiteral("the session was closed"));
        auto &held = m_shared->held;
        for (auto it = held.begin(); it != held.end();) {
            const bool mine = std::visit([&](auto &pending) { return m_mine.contains(pending.get()); }, *it);
            if (!mine) {
                ++it;
                continue;
            }
            std::visit(
                [&](auto &pending) {
                    using Pending = std::decay_t<decltype(*pending)>;
                    pending->replaceAnswer(Pending::AnswerType::failing(gone));
                    Pending::deliverSoon(m_shared->clock, pending);
                },
                *it);
            it = held.erase(it);
        }
    }

    QCoro::Task<> start() override {
        record(named<Event>(QStringLiteral("start")));
        const auto pending = pendingFor(nextAnswer(m_shared->startAnswers, m_shared->standingStart));
        co_await *pending;
    }

    QCoro::Task<> send(std::vector<float> samples) override {
        Event event = named<Event>(QStringLiteral("send"));
        event.samples = std::move(samples);
        record(std::move(event));
        co_return;
    }

    QCoro::Task<QString> finish(Clock::Duration timeout) override {
        Event event = named<Event>(QStringLiteral("finish"));
        event.timeout = timeout;
        record(std::move(event));
        const auto pending = pendingFor(nextAnswer(m_shared->finishAnswers, m_shared->standingFinish));
        co_return co_await *pending;
    }

    void close() override { record(named<Event>(QStringLiteral("close"))); }

private:
    using Event = ScriptedSessions::Event;

    void record(Event event) {
        event.at = Clock::toSeconds(m_shared->clock.now());
        traceTo(m_shared->trace, QStringLiteral("session.") + event.name);
        m_record->events.append(std::move(event));
    }

    template <typename T> std::shared_ptr<PendingAnswer<T>> pendingFor(Answer<T> answer) {
        const bool hold = answer.held;
        auto pending = std::make_shared<PendingAnswer<T>>(std::move(answer));
        if (hold) {
            m_shared->held.push_back(pending);
            m_mine.insert(pending.get());
        } else {
            PendingAnswer<T>::deliverSoon(m_shared->clock, pending);
        }
        return pending;
    }

    std::shared_ptr<ScriptedSessions::Shared> m_shared;
    std::shared_ptr<ScriptedSessions::Record> m_record;
    QSet<const void *> m_mine;
};

} // namespace

QStringList ScriptedSessions::Record::names() const {
    QStringList out;
    for (const Event &event : events)
        out << event.name;
    return out;
}

std::vector<float> ScriptedSessions::Record::samples() const {
    std::vector<float> out;
    for (const Event &event : events)
        out.insert(out.end(), event.samples.begin(), event.samples.end());
    return out;
}

ScriptedSessions::ScriptedSessions(Clock &clock, CallTrace *trace)
    : m_shared(std::make_shared<Shared>(
          Shared{clock, trace, {}, {}, Answer<Unit>::with({}), {}, Answer<QString>::with({}), {}})) {}

ScriptedSessions::~ScriptedSessions() = default;

LiveSessionFactory ScriptedSessions::factory() {
    return [shared = m_shared](GeminiLiveCredential credential,
                               GeminiLiveOptions options) -> std::unique_ptr<LiveSession> {
        auto record = std::make_shared<Record>();
        record->credential = std::move(credential);
        record->options = std::move(options);
        shared->records.push_back(record);
        traceTo(shared->trace, QStringLiteral("sessions.make"));
        return std::make_unique<ScriptedSession>(shared, record);
    };
}

const std::vector<std::shared_ptr<ScriptedSessions::Record>> &ScriptedSessions::sessions() const {
    return m_shared->records;
}

std::shared_ptr<ScriptedSessions::Record> ScriptedSessions::last() const {
    return m_shared->records.empty() ? nullptr : m_shared->records.back();
}

std::deque<Answer<Unit>> &ScriptedSessions::startAnswers() { return m_shared->startAnswers; }
Answer<Unit> &ScriptedSessions::standingStart() { return m_shared->standingStart; }
std::deque<Answer<QString>> &ScriptedSessions::finishAnswers() { return m_shared->finishAnswers; }
Answer<QString> &ScriptedSessions::standingFinish() { return m_shared->standingFinish; }

bool ScriptedSessions::release() {
    if (m_shared->held.empty())
        return false;
    const Held first = m_shared->held.front();
    m_shared->held.erase(m_shared->held.begin());
    return releaseHeld(m_shared->clock, first);
}

int ScriptedSessions::heldCount() const { return int(m_shared->held.size()); }

} // namespace Testing
