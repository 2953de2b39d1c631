#include "ai/PromptTemplate.h"
#include "ai/ReplyJSON.h"

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(PromptTemplate, SystemPromptsAreTheFixedTexts)
{
    EXPECT_EQ(PromptTemplate::architectPrompt.toUtf8().size(), 2621);
    EXPECT_EQ(PromptTemplate::architectSystemPrompt(true).toUtf8().size(), 2621 + 59);
    EXPECT_EQ(PromptTemplate::architectSystemPrompt(false), PromptTemplate::architectPrompt);
    EXPECT_EQ(PromptTemplate::optimizerPrompt.toUtf8().size(), 479);
    EXPECT_EQ(PromptTemplate::optimizerSystemPrompt(true).toUtf8().size(), 479 + 34);
    EXPECT_TRUE(PromptTemplate::architectPrompt.endsWith(u"  \"aesthetic_intent\": [\"<...>\"]\n}"_qs));
    EXPECT_TRUE(PromptTemplate::optimizerSystemPrompt(true).endsWith(u"texture\n6. 禁止NSFW/裸体/色情内容"_qs));
}

TEST(PromptTemplate, RecognisesAndFlattensTemplates)
{
    const struct {
        const char *json;
        bool hasSections;
        const char *flat; // nullptr: nothing
    } cases[] = {
        {R"({"meta":{"aspect_ratio":"16:9"},"scene":{"environment":["sand","waves"]},"mood":"calm"})", true,
         "aspect ratio 16:9, sand, waves, mood calm"},
        {R"({"subject":{"age":"30"}})", false, "age 30"},
        {R"({"meta":{"nsfw":false},"lighting":" ","seed":42,"big":1234567,"ratio":1.5})", true,
         "big 1234567, ratio 1.5, seed 42"},
        {R"({"meta":{"a":null},"scene":[[" deep "],{"x_y":"z"}]})", true, "deep, x y z"},
        {R"({"meta":{},"scene":""})", true, nullptr},
        {R"({"tags":["a",{"k":"v"}]})", false, "a, k v"},
    };
    for (const auto &c : cases) {
        const auto object = parseJSONDictionary(QString::fromUtf8(c.json));
        ASSERT_TRUE(object.has_value()) << c.json;
        EXPECT_EQ(PromptTemplate::hasTemplateSections(*object), c.hasSections) << c.json;
        const auto flat = PromptTemplate::flattenPromptTemplate(*object);
        if (c.flat)
            EXPECT_EQ(flat, QString::fromUtf8(c.flat)) << c.json;
        else
            EXPECT_FALSE(flat.has_value()) << c.json;
    }
}
