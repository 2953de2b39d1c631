#include "GatewayFixture.h"

#include "ai/PromptTemplate.h"

#include <QJsonArray>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

class ImageEnhancementTest : public GatewayFixture {
protected:
    QString enhance(const QString &prompt, bool safe = true)
    {
        return waitForTask(service->enhanceImagePrompt(prompt, safe, cancel));
    }
    // NVIDIA (first model) and Pollinations "openai" (second) answer in turn.
    void answer(Reply nvidia, Reply pollinations)
    {
        server.on("POST", nvidiaChat, std::move(nvidia));
        server.on("POST", pollinationsChat, std::move(pollinations));
    }
};

} // namespace

TEST_F(ImageEnhancementTest, TemplateRequestShapeAndModels)
{
    service->nvidiaApiKey = u"nv-user"_qs;
    service->nvidiaEnabled = true;
    answer(Reply::text(500, "down"), Reply::chat(u"{\"meta\":{\"aspect_ratio\":\"16:9\"},\"scene\":"
                                                 u"{\"environment\":[\"sand\",\"waves\"]},\"mood\":\"calm\"}"_qs));
    LogCapture log;
    EXPECT_EQ(enhance(u"  beach  "_qs), u"aspect ratio 16:9, sand, waves, mood calm"_qs);

    ASSERT_EQ(server.requests(nvidiaChat).size(), 1u);
    const auto sent = server.requests(pollinationsChat);
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = sent[0].json();
    EXPECT_EQ(body.value("model"), u"openai"_qs);
    EXPECT_EQ(body.value("max_tokens").toInt(), 800);
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.6);
    EXPECT_EQ(body.value("response_format").toObject().value("type"), u"json_object"_qs);
    const QJsonArray messages = body.value("messages").toArray();
    EXPECT_EQ(messages[0].toObject().value("content"), PromptTemplate::architectSystemPrompt(true));
    EXPECT_EQ(messages[1].toObject().value("content"), u"beach"_qs);
    EXPECT_TRUE(server.requests(glmChat).empty());
    EXPECT_TRUE(log.contains(u"[Pollinations] Prompt template generation failed with "_qs));
    EXPECT_TRUE(log.contains(u"[Pollinations] Prompt template generated with "_qs));
}

TEST_F(ImageEnhancementTest, TemplateRepliesBecomePrompts)
{
    const struct {
        const char *name;
        const char *reply;
        const char *prompt;
    } cases[] = {
        {"chatter before the object", "Sure! {\"meta\":{\"style\":\"photo\"},\"lighting\":{\"type\":\"soft\"}} done",
         "style photo, type soft"},
        {"fenced json", "```json\n{\"subject\":\"cat\",\"scene\":\"roof\"}\n```", "roof, cat"},
        {"one section only stays JSON text", "{\"subject\": {\"age\": \"old\"}}", "{\"subject\":{\"age\":\"old\"}}"},
        {"braces around words are raw text", " {not json} ", "{not json}"},
    };
    for (const auto &c : cases) {
        answer(Reply::text(500, "down"), Reply::chat(QString::fromUtf8(c.reply)));
        EXPECT_EQ(enhance(u"cat"_qs), QString::fromUtf8(c.prompt)) << c.name;
    }
}

TEST_F(ImageEnhancementTest, OptimiserAfterTemplateFailsThenRequest)
{
    // The first two requests (template) fail: NVIDIA has no key, Pollinations answers chatter.
    server.enqueue("POST", pollinationsChat, Reply::chat(u"no json here"_qs));
    server.enqueue("POST", pollinationsChat, Reply::chat(u"  A cute cat, soft light  "_qs));
    LogCapture log;
    EXPECT_EQ(enhance(u"画一只猫"_qs, false), u"A cute cat, soft light"_qs);
    const auto sent = server.requests(pollinationsChat);
    ASSERT_EQ(sent.size(), 2u);
    const QJsonObject body = sent[1].json();
    EXPECT_EQ(body.value("max_tokens").toInt(), 200);
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.7);
    EXPECT_FALSE(body.contains("response_format"));
    EXPECT_EQ(body.value("messages").toArray()[0].toObject().value("content"), PromptTemplate::optimizerPrompt);
    EXPECT_TRUE(log.contains(u"[Pollinations] Prompt template returned empty or invalid JSON with "_qs));
    EXPECT_TRUE(log.contains(u"[Pollinations] Prompt optimized with "_qs));

    server.on("POST", pollinationsChat, Reply::text(500, "down"));
    EXPECT_EQ(enhance(u"  画一只猫 \n"_qs), u"画一只猫"_qs);
    EXPECT_EQ(enhance(u"  \n"_qs), u"  \n"_qs);
}

TEST_F(ImageEnhancementTest, ModelList)
{
    EXPECT_EQ(service->promptEnhancementModels(),
              (QList<PollinationsModel>{PollinationsModel::nvidiaNemotron, PollinationsModel::openai}));
    service->allowGLMFallbackForPromptEnhancement = true;
    EXPECT_EQ(service->promptEnhancementModels(), service->textModels);
}
