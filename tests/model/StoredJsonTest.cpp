#include "model/StoredJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaryn;

namespace {
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}
} // namespace

TEST(StoredJson, IntegerBooleanAndNumberStrictness)
{
    struct Case {
        const char *json;
        bool integerOk;
        bool boolOk;
        bool numberOk;
    };
    const Case cases[] = {
        {R"({"v":1920})", true, false, true},
        {R"({"v":1920.0})", true, false, true},
        {R"({"v":1920.5})", false, false, true},
        {R"({"v":true})", false, true, false},
        {R"({"v":"1920"})", false, false, false},
        {R"({"v":1e300})", false, false, true},
    };
    for (const Case &c : cases) {
        const QJsonValue v = object(c.json).value("v");
        EXPECT_EQ(StoredJson::toInteger(v).has_value(), c.integerOk) << c.json;
        EXPECT_EQ(StoredJson::toBool(v).has_value(), c.boolOk) << c.json;
        EXPECT_EQ(StoredJson::toNumber(v).has_value(), c.numberOk) << c.json;
    }
    EXPECT_FALSE(StoredJson::toBool(QJsonValue(1)).has_value());
    EXPECT_FALSE(StoredJson::toInteger(QJsonValue(70000), 0, 0xFFFF).has_value());
    EXPECT_FALSE(StoredJson::toUnsigned(QJsonValue(-1)).has_value());

    // Whole numbers keep every one of their 64 bits; one past the range is not an integer.
    struct Exact {
        const char *json;
        std::optional<int64_t> value;
    };
    for (const Exact &c : {Exact{R"({"v":9223372036854775807})", INT64_MAX},
                           Exact{R"({"v":-9223372036854775808})", INT64_MIN},
                           Exact{R"({"v":9007199254740993})", int64_t(9007199254740993)},
                           Exact{R"({"v":1.92e3})", 1920},
                           Exact{R"({"v":9223372036854775808})", std::nullopt}})
        EXPECT_EQ(StoredJson::toInteger(object(c.json).value("v")), c.value) << c.json;
    EXPECT_EQ(StoredJson::toUnsigned(object(R"({"v":9007199254740993})").value("v")),
              uint64_t(9007199254740993));
    EXPECT_EQ(StoredJson::toUnsigned(object(R"({"v":9223372036854775808})").value("v")),
              uint64_t(1) << 63);
}

TEST(StoredJson, DatesAndUuids)
{
    const QDateTime date(QDate(2001, 1, 2), QTime(0, 0, 1, 500), Qt::UTC);
    EXPECT_EQ(StoredDate::fromDateTime(date), StoredDate{86401.5});
    EXPECT_EQ(StoredDate{86401.5}.toDateTime(), date);
    EXPECT_EQ(StoredDate{-1.0}.toDateTime(), QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC));
    EXPECT_FALSE(StoredDate{1e300}.toDateTime().isValid());
    EXPECT_NEAR(StoredDate::now().secondsSinceReference,
                StoredDate::fromDateTime(QDateTime::currentDateTimeUtc()).secondsSinceReference, 5);

    const QUuid uuid = QUuid::createUuid();
    const QString text = StoredJson::encodeUuid(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.startsWith('{'));
    EXPECT_EQ(StoredJson::decodeUuid(text), uuid);
    EXPECT_EQ(StoredJson::decodeUuid(text.toLower()), uuid);
    EXPECT_FALSE(StoredJson::decodeUuid(QStringLiteral("not-a-uuid")).has_value());
    EXPECT_FALSE(StoredJson::decodeUuid(QLatin1Char('{') + text + QLatin1Char('}')).has_value());
}

TEST(StoredJson, WholeNumbersAboveTheSignedRangeStayExact)
{
    // Numbers between 2^63 and 2^64 - 1 are read and written without passing through a double;
    // text that only looks like such a number stays text.
    const QByteArray document =
        R"({"big":[9223372036854775808,9223372036854775809,18446744073709551615],)"
        R"("past":18446744073709551616,"text":"a\"9223372036854775809"})";
    const auto parsed = StoredJson::parse(document);
    ASSERT_TRUE(parsed);
    const QJsonObject object = parsed->toObject();
    const QJsonArray big = object.value("big").toArray();
    EXPECT_EQ(StoredJson::toUnsigned(big.at(0)), uint64_t(1) << 63);
    EXPECT_EQ(StoredJson::toUnsigned(big.at(1)), (uint64_t(1) << 63) + 1);
    EXPECT_EQ(StoredJson::toUnsigned(big.at(2)), UINT64_MAX);
    EXPECT_EQ(StoredJson::toNumber(big.at(2)), 18446744073709551615.0);
    EXPECT_FALSE(StoredJson::toString(big.at(1)));
    EXPECT_FALSE(StoredJson::toInteger(big.at(1)));
    EXPECT_FALSE(StoredJson::toUnsigned(object.value("past")));
    EXPECT_EQ(StoredJson::toString(object.value("text")), "a\"9223372036854775809");
    EXPECT_EQ(StoredJson::compact(object).toStdString(),
              R"({"big":[9223372036854775808,9223372036854775809,18446744073709551615],)"
              R"("past":18446744073709552000,"text":"a\"9223372036854775809"})");
    EXPECT_FALSE(JsonReader(object).stringList("big").size());

    QJsonObject written;
    written.insert("u", StoredJson::unsignedValue(UINT64_MAX - 1));
    written.insert("s", StoredJson::unsignedValue(5));
    EXPECT_EQ(StoredJson::compact(written), R"({"s":5,"u":18446744073709551614})");
}

TEST(JsonReader, RequiredOptionalAndFirstFailureSticks)
{
    JsonReader reader(object(R"({"s":"x","n":null,"i":3,"extra":[1]})"));
    EXPECT_EQ(reader.string("s"), "x");
    EXPECT_FALSE(reader.optString("n").has_value()); // null is absent for an optional
    EXPECT_FALSE(reader.optString("missing").has_value());
    EXPECT_EQ(reader.integer("i"), 3);
    EXPECT_TRUE(reader.ok());

    JsonReader wrongType(object(R"({"s":5,"t":"ok"})"), "Record");
    EXPECT_FALSE(wrongType.optString("s").has_value());
    EXPECT_FALSE(wrongType.ok());
    EXPECT_EQ(wrongType.string("t"), QString()); // later reads give defaults
    EXPECT_TRUE(wrongType.error().startsWith("Record: ")) << wrongType.error().toStdString();
    EXPECT_TRUE(wrongType.error().contains("\"s\""));

    JsonReader missing(object(R"({"n":null})"));
    missing.boolean("n");
    EXPECT_FALSE(missing.ok());

    JsonReader list(object(R"({"a":["x",2]})"));
    list.stringList("a");
    EXPECT_FALSE(list.ok());

    EXPECT_FALSE(JsonReader::fromValue(QJsonValue(3)).ok());
}
