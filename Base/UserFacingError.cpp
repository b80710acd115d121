#include "Base/UserFacingError.h"

#include <cstring>

QString UserFacingError::describe(const std::exception &error) {
    if (const auto *facing = dynamic_cast<const UserFacingError *>(&error))
        return facing->description();
    const char *what = error.what();
    return QString::fromUtf8(what, what ? qsizetype(std::strlen(what)) : 0);
}

QString UserFacingError::detailOf(const std::exception &error) {
    if (const auto *facing = dynamic_cast<const UserFacingError *>(&error))
        return facing->detail();
    return describe(error);
}
