#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// What the controllers ask of Tavlo's backend: dictation credentials, AI rewrites and the warm-up
// before one. TavloService is the real client; the controllers' tests answer from a script.
class BackendClient {
public:
    // A credential for one live transcription session.
    struct DictationToken {
        QString token;
        QString model;
        QDateTime startBy; // the session must start before this moment

        bool operator==(const DictationToken &) const = default;
    };

    virtual ~BackendClient() = default;
    BackendClient(const BackendClient &) = delete;
    BackendClient &operator=(const BackendClient &) = delete;

    // None when no backend is configured.
    virtual const std::optional<QUrl> &baseURL() const = 0;
    // A credential valid for more than 15 s, with the next one already being fetched behind it.
    virtual QCoro::Task<DictationToken> dictationToken() = 0;
    // Starts fetching the next credential unless one is on its way or nobody is signed in.
    virtual void prefetchDictationToken() = 0;
    virtual QCoro::Task<QString> transform(QString system, QString user, std::optional<QString> writeIn = std::nullopt,
                                           bool dictationPass = false) = 0;
    // Opens a connection to the backend ahead of a request; its answer and its errors are ignored.
    virtual void warmUp() = 0;

protected:
    BackendClient() = default;
};
