#include "Tavlo/UI/Shell/AppDelegate.h"

#include <gtest/gtest.h>

#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

struct ServerCase {
    const char *name;
    QVariant userDefault;
    QString buildValue;
    std::optional<QString> expected;
};

TEST(AppDelegateServerURL, TakesTheFirstCandidateThatIsSafeToSignIn) {
    const QString a = u"https://a.example"_s;
    const ServerCase cases[] = {
        {"absent default", QVariant(), a, a},
        {"empty default", QVariant(u""_s), a, a},
        {"unparsable default", QVariant(u"not a url"_s), a, a},
        {"leading blank not trimmed", QVariant(u" https://b.example"_s), a, a},
        {"default wins", QVariant(u"https://b.example"_s), a, u"https://b.example"_s},
        {"plain http elsewhere refused", QVariant(u"http://b.example"_s), a, a},
        {"plain http to loopback", QVariant(u"http://127.0.0.1:8080/"_s), QString(), u"http://127.0.0.1:8080/"_s},
        {"number is not a string", QVariant(42), a, a},
        // a credential in the address would travel with every request and land in logs
        {"user info refused", QVariant(u"https://user:secret@b.example"_s), a, a},
        {"user name alone refused", QVariant(u"https://user@b.example"_s), a, a},
        {"only a refused build value", QVariant(), u"http://a.example"_s, std::nullopt},
        {"nothing at all", QVariant(), QString(), std::nullopt},
    };
    for (const ServerCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QUrl> url = AppDelegate::serverURL(c.userDefault, c.buildValue);
        if (!c.expected) {
            EXPECT_FALSE(url.has_value());
            continue;
        }
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(*url, QUrl(*c.expected));
    }
}

// A set apiURL that is not taken says why, in words that never repeat the address.
TEST(AppDelegateServerURL, ARefusedUserDefaultSaysWhy) {
    const QString build = u"https://a.example"_s;
    const struct {
        const char *name;
        QVariant userDefault;
        QString buildValue;
        std::optional<QString> refusal;
        std::optional<QString> url;
    } cases[] = {
        {"absent", QVariant(), build, std::nullopt, build},
        {"empty is skipped, not refused", QVariant(u""_s), build, std::nullopt, build},
        {"taken", QVariant(u"https://b.example"_s), build, std::nullopt, u"https://b.example"_s},
        {"user info", QVariant(u"https://ada:hunter2@b.example"_s), build, u"it holds a user name or password"_s,
         build},
        {"plain http elsewhere", QVariant(u"http://b.example"_s), QString(),
         u"only https addresses are allowed, or http to this computer"_s, std::nullopt},
        {"no address", QVariant(u"not a url"_s), build, u"it isn't a complete web address"_s, build},
        {"not text", QVariant(42), build, u"it isn't text"_s, build},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const AppDelegate::ServerChoice choice = AppDelegate::chooseServer(c.userDefault, c.buildValue);
        EXPECT_EQ(choice.refusal, c.refusal);
        EXPECT_EQ(choice.url, c.url ? std::optional<QUrl>(QUrl(*c.url)) : std::nullopt);
        if (choice.refusal) {
            EXPECT_FALSE(choice.refusal->contains(u"hunter2"_s));
        }
    }
}

} // namespace
