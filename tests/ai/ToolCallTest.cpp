#include "ai/TessarynAIService.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(ToolCall, ImagePromptFromReply)
{
    const struct {
        const char *name;
        const char *reply;
        const char *prompt; // nullptr: no tool call
    } cases[] = {
        {"fenced text2im with JSON-encoded input",
         "```json\n{\"action\":\"dalle.text2im\",\"action_input\":\"{\\\"prompt\\\":\\\" a fox \\\"}\"}\n```",
         "a fox"},
        {"name in capitals with a prompt of its own", R"({"name":"DRAW","prompt":"a boat"})", "a boat"},
        {"search tool stays text", R"({"action":"web_search","action_input":"weather"})", nullptr},
        {"number input falls back to the object's prompt", R"({"action":"image","action_input":5,"prompt":"sun"})", "sun"},
        {"input object without prompt keys falls back", R"({"tool":"text2img","input":{"size":1},"prompt":"moon"})", "moon"},
        {"query key inside the input", R"({"tool":"text2img","arguments":{"query":" tree "}})", "tree"},
        {"text key inside the input", R"({"tool":"text2img","actionInput":{"text":"lake"}})", "lake"},
        {"plain string input", R"({"action":"image","input":" a hill "})", "a hill"},
        {"JSON string input without a prompt gives none", R"({"action":"image","input":"{\"x\":1}"})", nullptr},
        {"blank action skips to tool", R"({"action":"  ","tool":"draw","prompt":"rain"})", "rain"},
        {"non-string action skips to name", R"({"action":3,"name":"image","prompt":"snow"})", "snow"},
        {"first input key decides", R"({"action":"image","action_input":{"prompt":"a"},"input":{"prompt":"b"}})", "a"},
        {"image tool without any prompt", R"({"action":"image"})", nullptr},
        {"draw only as a whole name", R"({"action":"redraw","prompt":"x"})", nullptr},
        {"no JSON", "Sure, here is the text.", nullptr},
    };
    for (const auto &c : cases) {
        const auto prompt = TessarynAIService::imagePromptFromToolCall(QString::fromUtf8(c.reply));
        if (c.prompt)
            EXPECT_EQ(prompt, QString::fromUtf8(c.prompt)) << c.name;
        else
            EXPECT_FALSE(prompt.has_value()) << c.name;
    }
}

TEST(ToolCall, PromptFromToolInputKinds)
{
    EXPECT_FALSE(TessarynAIService::promptFromToolInput(std::nullopt).has_value());
    EXPECT_FALSE(TessarynAIService::promptFromToolInput(QJsonValue(QJsonArray{u"x"_qs})).has_value());
    EXPECT_FALSE(TessarynAIService::promptFromToolInput(QJsonValue(true)).has_value());
    EXPECT_FALSE(TessarynAIService::promptFromToolInput(QJsonValue(u" "_qs)).has_value());
    EXPECT_EQ(TessarynAIService::promptFromToolInput(QJsonValue(QJsonObject{{u"text"_qs, u"t"_qs}})), u"t"_qs);
}
