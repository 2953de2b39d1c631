#include "ai/ReplyJSON.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

struct ReplyCase {
    const char *name;
    const char *reply;
    const char *expected; // compact JSON of the object found, or nullptr for none
};

QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(ReplyJSON, FindsTheFirstObjectByTheThreeCandidates)
{
    const ReplyCase cases[] = {
        {"whole reply", R"({"a":1})", R"({"a":1})"},
        {"whole reply with blanks", "  {\"a\":1}\n", R"({"a":1})"},
        {"fenced json block", "Here:\n```json\n{\"a\":2}\n```\nbye", R"({"a":2})"},
        {"fenced block without tag", "```\n{\"a\":3}\n```", R"({"a":3})"},
        {"fence before braces wins", "{\"a\":0} junk ```{\"b\":1}``` {x}", R"({"b":1})"},
        {"single fence falls to braces", "```json {\"a\":4}", R"({"a":4})"},
        {"chatter around braces", "Sure! {\"a\":{\"b\":5}} hope that helps", R"({"a":{"b":5}})"},
        {"top-level array is no object", "[1,2]", nullptr},
        {"braces around words", "{not json}", nullptr},
        {"closing brace first", "} then {", nullptr},
        {"plain text", "hello", nullptr},
        {"empty", "", nullptr},
        {"upper-case JSON tag is not stripped", "```JSON\n{\"a\":6}\n```", R"({"a":6})"},
    };
    for (const auto &c : cases) {
        const auto found = firstJSONObject(QString::fromUtf8(c.reply));
        if (!c.expected) {
            EXPECT_FALSE(found.has_value()) << c.name;
        } else {
            ASSERT_TRUE(found.has_value()) << c.name;
            EXPECT_EQ(compact(*found), QString::fromUtf8(c.expected)) << c.name;
            EXPECT_EQ(parseJSONObject(QString::fromUtf8(c.reply)), found) << c.name;
        }
    }
}

TEST(ReplyJSON, TrimmedStringValue)
{
    EXPECT_EQ(trimmedStringValue(QJsonValue(QStringLiteral("  draw \n"))), QStringLiteral("draw"));
    EXPECT_FALSE(trimmedStringValue(QJsonValue(QStringLiteral(" \n "))).has_value());
    EXPECT_FALSE(trimmedStringValue(QJsonValue(42)).has_value());
    EXPECT_FALSE(trimmedStringValue(QJsonValue(QJsonArray{QStringLiteral("x")})).has_value());
    EXPECT_FALSE(trimmedStringValue(QJsonValue(QJsonValue::Undefined)).has_value());
}
