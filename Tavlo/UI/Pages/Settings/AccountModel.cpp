#include "Tavlo/UI/Pages/Settings/AccountModel.h"

#include "Unicode/Text.h"

using namespace Qt::StringLiterals;

namespace AccountModel {
namespace {

bool present(const std::optional<QString> &value) { return value && !value->isEmpty(); }

} // namespace

QString displayName(const TavloService::Account &account) {
    if (present(account.name))
        return *account.name;
    if (present(account.email))
        return *account.email;
    return u"Signed in"_s;
}

std::optional<QString> secondLine(const TavloService::Account &account) {
    if (present(account.name) && present(account.email))
        return account.email;
    return std::nullopt;
}

QString avatarLetter(const TavloService::Account &account) {
    const std::optional<QString> &source = present(account.name) ? account.name : account.email;
    if (!present(source))
        return u"?"_s;
    const QList<QStringView> clusters = Unicode::graphemes(*source);
    return Unicode::toUpper(clusters.constFirst());
}

std::optional<QString> avatarSymbol(const TavloService::Account &account) {
    if (account.provider == u"apple")
        return u"apple.logo"_s;
    return std::nullopt;
}

} // namespace AccountModel
