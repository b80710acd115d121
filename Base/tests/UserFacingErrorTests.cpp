#include "Base/UserFacingError.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

class Shown final : public UserFacingError {
public:
    QString description() const override { return u"Tavlo couldn’t reach the server."_s; }
    const char *what() const noexcept override { return "internal: connection refused"; }
};

class NoWhat final : public std::exception {
public:
    const char *what() const noexcept override { return nullptr; }
};

} // namespace

TEST(UserFacingError, DescribesAUserFacingErrorByItsSentenceAndAnyOtherByItsWhatInUtf8) {
    EXPECT_EQ(UserFacingError::describe(Shown()), u"Tavlo couldn’t reach the server."_s);
    EXPECT_EQ(UserFacingError::describe(std::runtime_error("caf\xc3\xa9 closed")), u"café closed"_s);
    EXPECT_EQ(UserFacingError::describe(NoWhat()), QString());
}
