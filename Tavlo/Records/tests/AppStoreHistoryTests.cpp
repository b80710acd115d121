#include "Tavlo/Records/AppStoreRecords.h"

#include "Base/Json.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using Item = AppStoreRecords::HistoryItem;

QString q(const char *utf8) { return QString::fromUtf8(utf8); }

QByteArray golden(const char *name) {
    QFile file(QStringLiteral(TAVLO_TEST_DATA "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

Item dictation(const char *text) {
    Item item;
    item.id = QUuid::fromString(QStringLiteral("1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9"));
    item.date = utc(2026, 2, 28, 8, 0, 0);
    item.text = q(text);
    return item;
}

std::optional<QList<Item>> decode(const QByteArray &json, QString *error = nullptr) {
    const std::optional<QJsonArray> array = Json::parseArray(json, error);
    EXPECT_TRUE(array) << json.toStdString();
    return array ? AppStoreRecords::historyFromJson(*array, error) : std::nullopt;
}

TEST(HistoryFile, GoldenFileReadsAndWritesBackByteForByte) {
    const QByteArray bytes = golden("history.json");
    QString error;
    const std::optional<QList<Item>> history = decode(bytes, &error);
    ASSERT_TRUE(history) << error.toStdString();
    ASSERT_EQ(history->size(), 4);

    const Item &transform = (*history)[0];
    EXPECT_EQ(transform.id, QUuid::fromString(QStringLiteral("0B6E3F2A-7C41-4D89-9E5A-2F8C1D7B3A60")));
    EXPECT_EQ(transform.date, utc(2026, 3, 1, 9, 31, 12));
    EXPECT_EQ(transform.kind, Item::Kind::transform);
    EXPECT_EQ(transform.transform, q("Polish"));
    EXPECT_EQ(transform.app, q("Slack"));
    EXPECT_EQ(transform.seconds, 1.75);
    EXPECT_EQ(transform.original, q("can u send me the the report by friday"));

    const Item &bare = (*history)[3];
    EXPECT_EQ(bare.kind, Item::Kind::dictation);
    EXPECT_EQ(bare.text, q("Line one\nline two"));
    EXPECT_FALSE(bare.original || bare.transform || bare.app || bare.seconds);

    EXPECT_EQ(Json::toPrettyBytes(AppStoreRecords::historyToJson(*history)), bytes);
    EXPECT_EQ(AppStoreRecords::historyFileBytes(*history), bytes);
}

TEST(HistoryFile, AbsentOptionalsAreLeftOutAndNullReadsAsAbsent) {
    const Item item = dictation("Hello");
    EXPECT_EQ(item.toJson().keys(), (QStringList{q("date"), q("id"), q("kind"), q("text")}));
    EXPECT_EQ(item.toJson().value(q("id")), QJsonValue(q("1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9")));

    const auto nulls = decode(R"([{"id": "1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F9", "date": "2026-02-28T08:00:00Z",
        "kind": "dictation", "text": "Hello", "original": null, "transform": null, "app": null, "seconds": null}])");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->value(0), item);
}

TEST(HistoryFile, WritesDatesInWholeUtcSeconds) {
    Item item = dictation("Hi");
    item.date = QDateTime(QDate(2026, 3, 1), QTime(10, 30, 5, 750), Qt::OffsetFromUTC, 3600);
    EXPECT_EQ(item.toJson().value(q("date")), QJsonValue(q("2026-03-01T09:30:05Z")));

    const auto reloaded = decode(Json::toPrettyBytes(AppStoreRecords::historyToJson({item})));
    ASSERT_TRUE(reloaded);
    EXPECT_EQ(reloaded->value(0).date, utc(2026, 3, 1, 9, 30, 5));
}

TEST(HistoryFile, AcceptsALowerCaseIdAndWritesItInUpperCase) {
    const auto history = decode(R"([{"id": "0b6e3f2a-7c41-4d89-9e5a-2f8c1d7b3a60", "date": "2026-03-01T09:31:12Z",
        "kind": "transform", "text": "x"}])");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->value(0).toJson().value(q("id")), QJsonValue(q("0B6E3F2A-7C41-4D89-9E5A-2F8C1D7B3A60")));
}

struct BadItem {
    const char *name;
    const char *member; // replaces or adds one member of a valid item; empty: removes `key`
    const char *key;
    const char *where;
};

TEST(HistoryFile, OneUnreadableItemFailsTheWholeArray) {
    const BadItem cases[] = {
        {"unknown kind", R"("kind": "note")", "kind", "history[1].kind:"},
        {"kind in the wrong case", R"("kind": "Dictation")", "kind", "history[1].kind:"},
        {"fractional seconds", R"("date": "2026-03-01T09:30:05.250Z")", "date", "history[1].date:"},
        {"an offset instead of Z", R"("date": "2026-03-01T10:30:05+01:00")", "date", "history[1].date:"},
        {"no zone", R"("date": "2026-03-01T09:30:05")", "date", "history[1].date:"},
        {"not a real day", R"("date": "2026-02-30T09:30:05Z")", "date", "history[1].date:"},
        {"not a real hour", R"("date": "2026-02-28T24:00:00Z")", "date", "history[1].date:"},
        // it would read as year 10000, which can't be written back in this form
        {"leap second at the end of 9999", R"("date": "9999-12-31T23:59:60Z")", "date", "history[1].date:"},
        {"lower-case t", R"("date": "2026-02-28t10:00:00Z")", "date", "history[1].date:"},
        {"date with spaces", R"("date": " 2026-02-28T10:00:00Z")", "date", "history[1].date:"},
        {"date as a number", R"("date": 1772357405)", "date", "history[1].date:"},
        {"id that is no UUID", R"("id": "item-1")", "id", "history[1].id:"},
        {"id in braces", R"("id": "{0B6E3F2A-7C41-4D89-9E5A-2F8C1D7B3A60}")", "id", "history[1].id:"},
        {"text as a number", R"("text": 5)", "text", "history[1].text:"},
        {"seconds as a string", R"("seconds": "4.2")", "seconds", "history[1].seconds:"},
        {"app as a boolean", R"("app": true)", "app", "history[1].app:"},
        {"missing text", "", "text", "history[1].text:"},
        {"missing id", "", "id", "history[1].id:"},
        {"missing date", "", "date", "history[1].date:"},
        {"missing kind", "", "kind", "history[1].kind:"},
    };
    const QByteArray good = R"({"id": "E4D3C2B1-A0F9-4E8D-9C7B-6A5F4E3D2C1B", "date": "2026-02-28T23:59:59Z",
        "kind": "dictation", "text": "ok"})";
    for (const BadItem &c : cases) {
        QJsonObject bad = Json::parseObject(good).value();
        bad.remove(QString::fromLatin1(c.key));
        const QJsonObject member = Json::parseObject(QByteArray("{") + c.member + "}").value();
        for (auto it = member.begin(); it != member.end(); ++it)
            bad.insert(it.key(), it.value());
        const QJsonArray array{Json::parseObject(good).value(), bad};
        QString error;
        EXPECT_FALSE(AppStoreRecords::historyFromJson(array, &error)) << c.name;
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.where))) << c.name << " -> " << error.toStdString();
    }
    QString error;
    EXPECT_FALSE(AppStoreRecords::historyFromJson(QJsonArray{q("text")}, &error));
    EXPECT_FALSE(AppStoreRecords::historyFromJson(QJsonObject(), &error));
}

TEST(HistoryFile, TheFileWriterMatchesThePrettyPrintedArray) {
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    const QString texts[] = {
        controls,
        q("quote \" backslash \\ slash / del \x7f"),
        q("Zo\u00eb \u2028 \u20ac \U0001F600"),
        QString(QChar(0xD800)) + u'x' + QChar(0xDC00) + QChar(0xDBFF), // lone halves
        q(""),
    };
    // integral values beyond 2^53 are doubles to Qt: "2e+16", not digits
    const double seconds[] = {0,
                              3,
                              -0.0,
                              0.1,
                              1.75,
                              1e-7,
                              123456789012345678.0,
                              9007199254740992.0,
                              9007199254740994.0,
                              2e16,
                              -2e16,
                              1152921504606846976.0,
                              1e21,
                              2.5e300,
                              -4.5};
    QList<Item> history;
    int n = 0;
    for (const QString &text : texts) {
        for (double s : seconds) {
            Item item = dictation("x");
            item.id = QUuid::createUuid();
            item.date = utc(2026, 3, 1, 9, 30, 5).addSecs(n++ * 3607);
            item.text = text;
            item.seconds = s;
            if (n % 2)
                item.app = text;
            if (n % 3)
                item.original = text;
            if (n % 4 == 0) {
                item.kind = Item::Kind::transform;
                item.transform = text;
            }
            history.append(item);
        }
    }
    history.append(dictation("bare"));
    EXPECT_EQ(AppStoreRecords::historyFileBytes(history), Json::toPrettyBytes(AppStoreRecords::historyToJson(history)));
    EXPECT_EQ(AppStoreRecords::historyFileBytes({}), Json::toPrettyBytes(QJsonArray()));
    EXPECT_EQ(AppStoreRecords::historyFileBytes({dictation("one")}),
              Json::toPrettyBytes(AppStoreRecords::historyToJson({dictation("one")})));
    // and what it writes reads back as it was
    const auto reread = decode(AppStoreRecords::historyFileBytes(history));
    ASSERT_TRUE(reread);
    EXPECT_EQ(*reread, history);
}

TEST(HistoryFile, AnEmptyHistoryIsAnEmptyArray) {
    EXPECT_EQ(AppStoreRecords::historyToJson({}), QJsonArray());
    const auto empty = decode("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

} // namespace
