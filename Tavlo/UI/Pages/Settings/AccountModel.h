#pragma once

#include "EngineKit/TavloService.h"

#include <QString>

#include <optional>

// What the Account card shows of a signed-in account, apart from the widgets.
namespace AccountModel {

// The name, else the email, else "Signed in".
QString displayName(const TavloService::Account &account);
// The email under the name, only when the account has both.
std::optional<QString> secondLine(const TavloService::Account &account);
// The first grapheme of the name, else of the email, upper-cased ("ß" gives "SS"); else "?".
QString avatarLetter(const TavloService::Account &account);
// The symbol shown instead of the letter: "apple.logo" for Apple accounts.
std::optional<QString> avatarSymbol(const TavloService::Account &account);

} // namespace AccountModel
