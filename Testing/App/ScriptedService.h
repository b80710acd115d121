#pragma once

#include "EngineKit/BackendClient.h"
#include "EngineKit/MemoryKeychain.h"
#include "EngineKit/TavloService.h"
#include "Testing/App/CallTrace.h"
#include "Testing/App/ScriptedAnswer.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace Testing {

// The backend client as the controllers use it, answering from a script instead of the network.
// The four calls the controllers make are recorded with their arguments; dictationToken() and
// transform() answer with the next queued answer, else the standing one, always on a later clock
// turn. A held answer waits for release(); one still held when the service goes ends with an
// error on the next turn. The session and the account calls are a real client's (client()), over
// a keychain in memory, with the base URL given.
class ScriptedService final : public BackendClient {
public:
    struct Call {
        double at = 0; // virtual seconds
        QString name;  // "dictationToken", "prefetchDictationToken", "transform", "warmUp"
        QString system;
        QString user;
        std::optional<QString> writeIn;
        bool dictationPass = false;
        bool operator==(const Call &) const = default;
    };

    explicit ScriptedService(Clock &clock, std::optional<QUrl> baseURL = std::nullopt, CallTrace *trace = nullptr);
    ~ScriptedService() override;

    const std::optional<QUrl> &baseURL() const override { return m_client.baseURL(); }
    QCoro::Task<DictationToken> dictationToken() override;
    void prefetchDictationToken() override;
    QCoro::Task<QString> transform(QString system, QString user, std::optional<QString> writeIn = std::nullopt,
                                   bool dictationPass = false) override;
    void warmUp() override;

    // Someone is signed in: a session item in the keychain (nobody is, at first).
    void signIn();
    bool hasSession() const { return m_client.hasSession(); }
    // The real client over the same keychain, for the session and the account (the settings model).
    TavloService &client() { return m_client; }
    MemoryKeychain keychain;

    // Releases the oldest held call (of either kind); it answers on the next clock turn. False
    // when none is held.
    bool release();
    int heldCount() const { return int(m_heldTokens.size() + m_heldTransforms.size()); }

    QList<Call> calls;
    int count(const QString &name) const;

    std::deque<Answer<DictationToken>> tokenAnswers;
    Answer<DictationToken> standingToken;
    std::deque<Answer<QString>> transformAnswers;
    // Without a script: the user text, unchanged.
    std::optional<Answer<QString>> standingTransform;

private:
    void record(Call call);

    Clock &m_clock;
    CallTrace *m_trace;
    TavloService m_client;
    // oldest first, with the order of all holds kept by a serial
    std::vector<std::pair<quint64, std::shared_ptr<PendingAnswer<DictationToken>>>> m_heldTokens;
    std::vector<std::pair<quint64, std::shared_ptr<PendingAnswer<QString>>>> m_heldTransforms;
    quint64 m_holds = 0;
};

} // namespace Testing
