// The backend's account reply ({"account": {...}} from v1/me and the sign-in exchange): it decodes
// to an account or fails with a decoding error (nothing else is thrown), an account decoded is
// what its own JSON decodes to again, and members the reader doesn't know change nothing.
#include "EngineKit/TavloService.h"
#include "EngineKit/TavloServicePrivate.h"
#include "fuzz/FuzzCheck.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<TavloService::Account> accountOf(const QByteArray &body) {
    try {
        return TavloService::Account::fromJson(
            TavloServiceDetail::requiredObject(TavloServiceDetail::replyObject(body), QStringLiteral("account")));
    } catch (const TavloService::DecodingError &) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray body = fuzzBytes(data, size);
    const std::optional<TavloService::Account> account = accountOf(body);
    if (!account)
        return 0;
    const QJsonObject json = account->toJson();
    fuzzCheck(TavloService::Account::fromJson(json) == account, "an account is what its JSON decodes to",
              QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
    QJsonObject more = json;
    more.insert(QStringLiteral("plan"), QStringLiteral("pro"));
    fuzzCheck(TavloService::Account::fromJson(more) == account, "an unknown member changes nothing");
    // (a lone surrogate half is written as a replacement character)
    if (hasLoneSurrogate(account->provider) || hasLoneSurrogate(account->email.value_or(QString())) ||
        hasLoneSurrogate(account->name.value_or(QString())))
        return 0;
    const QJsonObject reply{{QStringLiteral("account"), json}};
    fuzzCheck(accountOf(QJsonDocument(reply).toJson()) == account, "the reply written again reads the same");
    return 0;
}
