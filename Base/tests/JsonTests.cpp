#include "Base/Json.h"

#include <QTimeZone>

#include <functional>

#include <gtest/gtest.h>

namespace {

enum class Mode { off, on };
} // namespace

template <> struct EnumTable<Mode> {
    static constexpr std::array cases{std::pair{Mode::off, u"off"}, std::pair{Mode::on, u"on"}};
};

namespace {

QJsonObject obj(const char *json) { return *Json::parseObject(QByteArray(json)); }

TEST(JsonReader, MissingOrNullTakesTheDefault) {
    Json::Reader r(obj(R"({"a": null})"));
    EXPECT_EQ(r.string(QStringLiteral("a"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_TRUE(r.boolean(QStringLiteral("b"), true));
    EXPECT_EQ(r.integer(QStringLiteral("c"), 7), 7);
    EXPECT_EQ(r.optionalDate(QStringLiteral("d")), std::nullopt);
    EXPECT_TRUE(r.ok());
}

TEST(JsonReader, WrongTypesFailInsteadOfConverting) {
    struct Case {
        const char *json;
        std::function<void(Json::Reader &)> read;
    };
    const Case cases[] = {
        {R"({"k": "true"})", [](Json::Reader &r) { r.boolean(QStringLiteral("k")); }},
        {R"({"k": 1})", [](Json::Reader &r) { r.boolean(QStringLiteral("k")); }},
        {R"({"k": 2.5})", [](Json::Reader &r) { r.integer(QStringLiteral("k")); }},
        {R"({"k": "3"})", [](Json::Reader &r) { r.integer(QStringLiteral("k")); }},
        {R"({"k": 3})", [](Json::Reader &r) { r.string(QStringLiteral("k")); }},
        {R"({"k": ["a", 1]})", [](Json::Reader &r) { r.stringList(QStringLiteral("k")); }},
        {R"({"k": "ON"})", [](Json::Reader &r) { r.enumeration(QStringLiteral("k"), Mode::off); }},
        {R"({"k": "2026-01-01T10:00:00"})", [](Json::Reader &r) { r.date(QStringLiteral("k")); }},
        {R"({"k": {}})", [](Json::Reader &r) { r.array(QStringLiteral("k")); }},
    };
    for (const Case &c : cases) {
        Json::Reader r(obj(c.json), QStringLiteral("outer"));
        c.read(r);
        EXPECT_FALSE(r.ok()) << c.json;
        EXPECT_TRUE(r.error().startsWith(QStringLiteral("outer.k"))) << r.error().toStdString();
    }
}

TEST(JsonReader, ReadsGoodValues) {
    Json::Reader r(
        obj(R"({"s": "x", "b": false, "i": 42, "l": ["a"], "e": "on", "d": "2026-03-01T09:30:00.250+01:00"})"));
    EXPECT_EQ(r.string(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_FALSE(r.boolean(QStringLiteral("b"), true));
    EXPECT_EQ(r.integer(QStringLiteral("i")), 42);
    EXPECT_EQ(r.stringList(QStringLiteral("l")), QStringList{QStringLiteral("a")});
    EXPECT_EQ(r.enumeration(QStringLiteral("e"), Mode::off), Mode::on);
    EXPECT_EQ(r.date(QStringLiteral("d")), QDateTime(QDate(2026, 3, 1), QTime(8, 30, 0, 250), Qt::UTC));
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
}

TEST(Rfc3339, AcceptsOnlyFullDateTimesWithAZone) {
    const char *good[] = {"2026-03-01T08:30:00Z", "2026-03-01t08:30:00z", "2026-03-01T10:30:00+02:00",
                          "2026-03-01T08:30:00.123456789Z", "2026-03-01T03:00:00-05:30"};
    for (const char *g : good)
        EXPECT_TRUE(Json::parseDate(QString::fromLatin1(g))) << g;
    EXPECT_EQ(*Json::parseDate(QStringLiteral("2026-03-01T03:00:00-05:30")),
              QDateTime(QDate(2026, 3, 1), QTime(8, 30), Qt::UTC));
    const char *bad[] = {
        "2026-03-01T08:30:00",  "2026-03-01",        "2026-02-30T08:30:00Z",  "2026-03-01T24:00:00Z",
        "2026-03-01 08:30:00Z", "2026-03-01T08:30Z", " 2026-03-01T08:30:00Z", "2026-03-01T08:30:00+0200",
        "2026-03-01T08:30:00.Z"};
    for (const char *b : bad)
        EXPECT_FALSE(Json::parseDate(QString::fromLatin1(b))) << b;
}

TEST(Rfc3339, ReadsTheInstantOfEveryOffsetAndFraction) {
    struct Case {
        const char *text;
        std::optional<QDateTime> expected;
    };
    auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms = 0) {
        return std::optional(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
    };
    const Case cases[] = {
        // offsets beyond the 14 hours Qt's zones take
        {"2026-03-01T12:00:00+15:00", utc(2026, 2, 28, 21, 0, 0)},
        {"2026-03-01T12:00:00-23:59", utc(2026, 3, 2, 11, 59, 0)},
        {"2026-03-01T12:00:00+23:59", utc(2026, 2, 28, 12, 1, 0)},
        {"2026-03-01T12:00:00+14:00", utc(2026, 2, 28, 22, 0, 0)},
        {"2026-06-30T23:59:60+15:00", utc(2026, 6, 30, 9, 0, 0)},
        {"2026-12-31T23:59:60Z", utc(2027, 1, 1, 0, 0, 0)},
        // a fraction of any length, kept to the millisecond
        {"2026-03-01T08:30:00.1234567891Z", utc(2026, 3, 1, 8, 30, 0, 123)},
        {"2026-03-01T08:30:00.99999999999999999999+01:00", utc(2026, 3, 1, 7, 30, 0, 999)},
        {"2026-03-01T08:30:00.5Z", utc(2026, 3, 1, 8, 30, 0, 500)},
        // instants that formatDate could not write back
        {"9999-12-31T23:59:60Z", std::nullopt},
        {"9999-12-31T23:00:00-01:00", std::nullopt},
        {"0001-01-01T00:00:00+00:01", std::nullopt},
        {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59)},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
        // still refused
        {"2026-03-01T12:00:00+24:00", std::nullopt},
        {"2026-03-01T12:00:00+10:60", std::nullopt},
        {"2026-03-01T23:59:61Z", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> date = Json::parseDate(QString::fromLatin1(c.text));
        EXPECT_EQ(date, c.expected);
        if (date) {
            EXPECT_TRUE(date->isValid());
            EXPECT_EQ(Json::parseDate(Json::formatDate(*date)), date->addMSecs(-date->time().msec()));
        }
    }
}

TEST(Rfc3339, WritesUtcWholeSeconds) {
    const QDateTime local(QDate(2026, 3, 1), QTime(10, 30, 15, 900), QTimeZone(7200));
    EXPECT_EQ(Json::formatDate(local), QStringLiteral("2026-03-01T08:30:15Z"));
}

TEST(JsonParse, RejectsInvalidUtf8AndNonObjects) {
    QString error;
    EXPECT_FALSE(Json::parseObject(QByteArray("{\"a\": \"\xE9\"}"), &error));
    EXPECT_EQ(error, QStringLiteral("not valid UTF-8"));
    EXPECT_FALSE(Json::parseObject(QByteArray("[1]"), &error));
    EXPECT_FALSE(Json::parseObject(QByteArray("{"), &error));
    EXPECT_TRUE(Json::parseArray(QByteArray("[1]")));
}

TEST(JsonWrite, SortsKeys) {
    QJsonObject o{{QStringLiteral("b"), 1}, {QStringLiteral("a"), 2}};
    const QByteArray bytes = Json::toPrettyBytes(o);
    EXPECT_LT(bytes.indexOf("\"a\""), bytes.indexOf("\"b\""));
    EXPECT_EQ(Json::toCompactBytes(o), QByteArray(R"({"a":2,"b":1})"));
}

} // namespace
