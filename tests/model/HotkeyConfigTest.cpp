#include "model/HotkeyConfig.h"

#include "model/StoredJson.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace tessaryn;
namespace M = ModifierFlag;

TEST(HotkeyConfig, JsonRoundTripAndRequiredKeys)
{
    const auto decoded = HotkeyConfig::fromJson(
        QJsonDocument::fromJson(R"({"keyCode":37,"modifiersRaw":1703936})").object());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, HotkeyConfig(37, M::command | M::option | M::shift));
    EXPECT_EQ(StoredJson::compact(decoded->toJson()), R"({"keyCode":37,"modifiersRaw":1703936})");

    // Every bit of the raw flags survives a round trip.
    const HotkeyConfig wide(12, (uint64_t(1) << 53) + 1 + M::command);
    EXPECT_EQ(HotkeyConfig::fromJson(QJsonDocument::fromJson(StoredJson::compact(wide.toJson())).object()),
              wide);

    // Raw values are unsigned 64-bit, and come back unchanged above the signed range too.
    for (const uint64_t raw : {uint64_t(1) << 63, (uint64_t(1) << 63) + 1, UINT64_MAX}) {
        const QByteArray text = R"({"keyCode":37,"modifiersRaw":)" + QByteArray::number(raw) + "}";
        const auto parsed = StoredJson::parse(text);
        ASSERT_TRUE(parsed);
        const auto config = HotkeyConfig::fromJson(*parsed);
        ASSERT_TRUE(config) << text.constData();
        EXPECT_EQ(config->modifiers, raw);
        EXPECT_EQ(StoredJson::compact(config->toJson()), text);
    }
    EXPECT_FALSE(HotkeyConfig::fromJson(*StoredJson::parse(R"({"keyCode":37,"modifiersRaw":18446744073709551616})")));

    for (const char *bad : {R"({"keyCode":37})", R"({"modifiersRaw":1703936})",
                            R"({"keyCode":"37","modifiersRaw":0})", R"({"keyCode":70000,"modifiersRaw":0})",
                            R"({"keyCode":37.5,"modifiersRaw":0})", R"({"keyCode":37,"modifiersRaw":-1})"}) {
        QString error;
        EXPECT_FALSE(HotkeyConfig::fromJson(QJsonDocument::fromJson(bad).object(), &error)) << bad;
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(HotkeyConfig, EqualityUsesEveryFlagBit)
{
    EXPECT_NE(HotkeyConfig(37, M::command), HotkeyConfig(37, M::command | 0x10000)); // caps lock
    EXPECT_EQ(HotkeyConfig(37, M::command | 0x10000).relevantModifiers(), M::command);
}

TEST(HotkeyConfig, DisplayStrings)
{
    struct Case {
        HotkeyConfig config;
        QString shown;
    };
    const Case cases[] = {
        {{37, M::command | M::option | M::shift}, QStringLiteral("⌥⇧⌘L")},
        {{18, 0}, QStringLiteral("Key18")},
        {{0, M::control}, QStringLiteral("⌃")},
        {{0, 0}, QStringLiteral("Not Set")},
        {{0, M::command | M::option | M::shift}, QStringLiteral("⌥⇧⌘")},
        {{53, 0}, QStringLiteral("⎋")},
        {{40, M::control | M::option | M::shift | M::command}, QStringLiteral("⌃⌥⇧⌘K")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.config.displayString(), c.shown) << c.shown.toStdString();
    // Where key code 0 is the A key, its name is shown like any other.
    EXPECT_EQ(HotkeyConfig(0, M::command | M::option | M::shift).keyDisplayString(), QStringLiteral("⌥⇧⌘A"));
    EXPECT_EQ(HotkeyConfig(0, 0).keyDisplayString(), QStringLiteral("A"));
    EXPECT_EQ(HotkeyConfig(53, 0).keyDisplayString(), QStringLiteral("⎋"));
}
