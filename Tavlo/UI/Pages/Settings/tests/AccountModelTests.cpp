#include "Tavlo/UI/Pages/Settings/AccountModel.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

TEST(AccountModelTest, NameLinesAndAvatar) {
    struct Case {
        const char *name;
        TavloService::Account account;
        QString display;
        std::optional<QString> second;
        QString letter;
        std::optional<QString> symbol;
    };
    const Case cases[] = {
        {"name and email",
         {u"ada@example.com"_s, u"ada"_s, u"google"_s},
         u"ada"_s,
         u"ada@example.com"_s,
         u"A"_s,
         std::nullopt},
        {"email only",
         {u"bob@example.com"_s, std::nullopt, u"google"_s},
         u"bob@example.com"_s,
         std::nullopt,
         u"B"_s,
         std::nullopt},
        {"empty name counts as none",
         {u"cy@example.com"_s, QString(), u"google"_s},
         u"cy@example.com"_s,
         std::nullopt,
         u"C"_s,
         std::nullopt},
        {"neither", {std::nullopt, std::nullopt, u"dev"_s}, u"Signed in"_s, std::nullopt, u"?"_s, std::nullopt},
        {"apple", {std::nullopt, u"Eve"_s, u"apple"_s}, u"Eve"_s, std::nullopt, u"E"_s, u"apple.logo"_s},
        {"sharp s widens", {std::nullopt, u"ßen"_s, u"google"_s}, u"ßen"_s, std::nullopt, u"SS"_s, std::nullopt},
        {"a whole cluster",
         {std::nullopt, u"e\u0301mile"_s, u"google"_s},
         u"e\u0301mile"_s,
         std::nullopt,
         u"E\u0301"_s,
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AccountModel::displayName(c.account), c.display);
        EXPECT_EQ(AccountModel::secondLine(c.account), c.second);
        EXPECT_EQ(AccountModel::avatarLetter(c.account), c.letter);
        EXPECT_EQ(AccountModel::avatarSymbol(c.account), c.symbol);
    }
}

} // namespace
