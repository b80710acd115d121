#pragma once

#include "Base/UserFacingError.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// What the controllers ask of Tavlo's backend: dictation credentials, AI rewrites and the warm-up
// before one. TavloService is the real client; the controllers' tests answer from a script.
class BackendClient {
public:
    // Every failure of the backend the user may see; description() is the sentence to show.
    class Error : public UserFacingError {
    public:
        explicit Error(const QString &description) : m_description(description), m_what(description.toUtf8()) {}
        QString description() const override { return m_description; }
        const char *what() const noexcept override { return m_what.constData(); }

    private:
        QString m_description;
        QByteArray m_what;
    };

    class ServiceError : public Error {
    public:
        enum class Kind { refused, network, notConfigured, signedOut, cancelled };

        static ServiceError refused(const QString &message) { return {Kind::refused, message}; }
        static ServiceError network(const QString &failure) { return {Kind::network, failure}; }
        static ServiceError notConfigured() { return {Kind::notConfigured, {}}; }
        static ServiceError signedOut() { return {Kind::signedOut, {}}; }
        static ServiceError cancelled() { return {Kind::cancelled, {}}; }

        Kind kind() const { return m_kind; }
        // The server's message or the sign-in text (refused); the transport failure (network).
        QString payload() const { return m_payload; }

    private:
        ServiceError(Kind kind, const QString &payload);
        static QString describe(Kind kind, const QString &payload);

        Kind m_kind;
        QString m_payload;
    };

    // A reply that is not what the operation expects (not JSON, a member missing or of the wrong
    // type). Distinct from ServiceError: the server answered, but with something unreadable.
    // The user reads only that the reply was unreadable: the parser's words are the log's.
    class DecodingError : public Error {
    public:
        explicit DecodingError(const QString &detail);
        QString detail() const override;

    private:
        QString m_detail;
    };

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
