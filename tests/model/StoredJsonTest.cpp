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
    EXPECT_DOUBLE_EQ(StoredJson::encodeDate(date), 86401.5);
    EXPECT_EQ(StoredJson::decodeDate(86401.5), date);
    EXPECT_EQ(StoredJson::decodeDate(-1.0), QDateTime(QDate(2000, 12, 31), QTime(23, 59, 59), Qt::UTC));

    const QUuid uuid = QUuid::createUuid();
    const QString text = StoredJson::encodeUuid(uuid);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_FALSE(text.startsWith('{'));
    EXPECT_EQ(StoredJson::decodeUuid(text), uuid);
    EXPECT_EQ(StoredJson::decodeUuid(text.toLower()), uuid);
    EXPECT_FALSE(StoredJson::decodeUuid(QStringLiteral("not-a-uuid")).has_value());
    EXPECT_FALSE(StoredJson::decodeUuid(QLatin1Char('{') + text + QLatin1Char('}')).has_value());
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
