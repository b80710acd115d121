#include "EngineKit/BackendClient.h"

BackendClient::ServiceError::ServiceError(Kind kind, const QString &payload)
    : Error(describe(kind, payload)), m_kind(kind), m_payload(payload) {}

QString BackendClient::ServiceError::describe(Kind kind, const QString &payload) {
    switch (kind) {
    case Kind::refused:
        return payload;
    case Kind::network:
        return QStringLiteral("can't reach Tavlo's server (") + payload + u')';
    case Kind::notConfigured:
        return QStringLiteral("Tavlo's server isn't set up in this build");
    case Kind::signedOut:
        return QStringLiteral("sign in to Tavlo in Settings");
    case Kind::cancelled:
        return QStringLiteral("sign-in was cancelled");
    }
    return payload;
}

BackendClient::DecodingError::DecodingError(const QString &detail)
    : Error(QStringLiteral("Tavlo's server sent a reply that couldn't be read.")), m_detail(detail) {}

QString BackendClient::DecodingError::detail() const {
    return QStringLiteral("Tavlo's server sent a reply that couldn't be read (") + m_detail + u')';
}
