#include "Testing/App/ScriptedService.h"

#include "Base/Detached.h"

#include <algorithm>

namespace Testing {

namespace {

template <typename T>
std::shared_ptr<PendingAnswer<T>> pendingFor(Clock &clock, Answer<T> answer,
                                             std::vector<std::pair<quint64, std::shared_ptr<PendingAnswer<T>>>> &held,
                                             quint64 &holds) {
    const bool hold = answer.held;
    auto pending = std::make_shared<PendingAnswer<T>>(std::move(answer));
    if (hold)
        held.emplace_back(++holds, pending);
    else
        PendingAnswer<T>::deliverSoon(clock, pending);
    return pending;
}

template <typename T>
void failHeld(Clock &clock, std::vector<std::pair<quint64, std::shared_ptr<PendingAnswer<T>>>> &held) {
    for (auto &[serial, pending] : std::exchange(held, {})) {
        pending->replaceAnswer(Answer<T>::failing(TavloService::Error(QStringLiteral("the service is gone"))));
        PendingAnswer<T>::deliverSoon(clock, pending);
    }
}

} // namespace

ScriptedService::ScriptedService(Clock &clock, std::optional<QUrl> baseURL, CallTrace *trace)
    : m_clock(clock), m_trace(trace), m_client(std::move(baseURL), keychain, clock) {
    standingToken = Answer<DictationToken>::with(
        {QStringLiteral("live-token"), QStringLiteral("gemini-live-test"), clock.wallNow().addSecs(600)});
}

ScriptedService::~ScriptedService() {
    failHeld(m_clock, m_heldTokens);
    failHeld(m_clock, m_heldTransforms);
}

void ScriptedService::record(Call call) {
    call.at = Clock::toSeconds(m_clock.now());
    traceTo(m_trace, QStringLiteral("service.") + call.name);
    calls.append(std::move(call));
}

int ScriptedService::count(const QString &name) const {
    return int(std::count_if(calls.cbegin(), calls.cend(), [&](const Call &call) { return call.name == name; }));
}

QCoro::Task<BackendClient::DictationToken> ScriptedService::dictationToken() {
    record(named<ScriptedService::Call>(QStringLiteral("dictationToken")));
    const auto pending = pendingFor(m_clock, nextAnswer(tokenAnswers, standingToken), m_heldTokens, m_holds);
    co_return co_await *pending;
}

void ScriptedService::prefetchDictationToken() {
    record(named<ScriptedService::Call>(QStringLiteral("prefetchDictationToken")));
}

QCoro::Task<QString> ScriptedService::transform(QString system, QString user, std::optional<QString> writeIn,
                                                bool dictationPass) {
    record({0, QStringLiteral("transform"), system, user, writeIn, dictationPass});
    const Answer<QString> standing = standingTransform.value_or(Answer<QString>::with(user));
    const auto pending = pendingFor(m_clock, nextAnswer(transformAnswers, standing), m_heldTransforms, m_holds);
    co_return co_await *pending;
}

void ScriptedService::warmUp() { record(named<ScriptedService::Call>(QStringLiteral("warmUp"))); }

void ScriptedService::signIn() {
    keychain.setItem(TavloService::sessionService, QByteArrayLiteral("session-token"));
    startDetached(m_client.checkSession()); // the in-memory keyring answers at once
}

bool ScriptedService::release() {
    const bool tokenFirst = !m_heldTokens.empty() &&
                            (m_heldTransforms.empty() || m_heldTokens.front().first < m_heldTransforms.front().first);
    if (tokenFirst) {
        PendingAnswer<DictationToken>::deliverSoon(m_clock, m_heldTokens.front().second);
        m_heldTokens.erase(m_heldTokens.begin());
        return true;
    }
    if (m_heldTransforms.empty())
        return false;
    PendingAnswer<QString>::deliverSoon(m_clock, m_heldTransforms.front().second);
    m_heldTransforms.erase(m_heldTransforms.begin());
    return true;
}

} // namespace Testing
