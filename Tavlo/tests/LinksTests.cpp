#include "Tavlo/System/Links.h"

#include "Tavlo/BuildConfig.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::optional<QString> text(const char *s) { return s ? std::optional(QString::fromUtf8(s)) : std::nullopt; }

struct WebsiteCase {
    const char *value;
    const char *expected; // null: no website
};

TEST(Links, WebsiteIsANonEmptyValueThatParsesAsAUrl) {
    const WebsiteCase cases[] = {
        {"https://tavlo.app", "https://tavlo.app"},
        {"https://tavlo.app/legal/", "https://tavlo.app/legal/"},
        {nullptr, nullptr},
        {"", nullptr},
        {"https://tavlo app", nullptr},
        {"http://[::1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        const auto url = Links::websiteFrom(text(c.value));
        if (c.expected)
            EXPECT_EQ(url, QUrl(QString::fromUtf8(c.expected)));
        else
            EXPECT_EQ(url, std::nullopt);
    }
}

TEST(Links, SupportIsAMailLinkWithTheSubject) {
    const auto email = Links::supportEmailFrom(QStringLiteral("help@tavlo.app"));
    ASSERT_EQ(email, QStringLiteral("help@tavlo.app"));
    const auto link = Links::supportFor(email);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->toString(), QStringLiteral("mailto:help@tavlo.app?subject=Tavlo"));
    EXPECT_EQ(link->scheme(), QStringLiteral("mailto"));
}

TEST(Links, NoSupportLinkWithoutAUsableAddress) {
    EXPECT_EQ(Links::supportEmailFrom(std::nullopt), std::nullopt);
    EXPECT_EQ(Links::supportEmailFrom(QString()), std::nullopt);
    EXPECT_EQ(Links::supportFor(std::nullopt), std::nullopt);
    // kept as an address, but it makes no link
    EXPECT_EQ(Links::supportEmailFrom(QStringLiteral("help desk@tavlo.app")), QStringLiteral("help desk@tavlo.app"));
    EXPECT_EQ(Links::supportFor(QStringLiteral("help desk@tavlo.app")), std::nullopt);
}

TEST(Links, LegalPagesAreAppendedToTheWebsitesPath) {
    struct Case {
        const char *website;
        const char *expected;
    };
    // resolving "terms" against ".../legal" would replace "legal"
    for (const Case &c : {Case{"https://tavlo.app/legal", "https://tavlo.app/legal/terms"},
                          Case{"https://tavlo.app/legal/", "https://tavlo.app/legal/terms"},
                          Case{"https://tavlo.app", "https://tavlo.app/terms"}}) {
        SCOPED_TRACE(c.website);
        EXPECT_EQ(Links::legal(QUrl(QString::fromUtf8(c.website)), QStringLiteral("terms")).toString(),
                  QString::fromUtf8(c.expected));
    }
}

TEST(Links, BuildKeysLeftUnsetMeanNone) {
    EXPECT_EQ(BuildConfig::value(""), std::nullopt);
    EXPECT_EQ(BuildConfig::value("https://tavlo.app"), QStringLiteral("https://tavlo.app"));
}

} // namespace
