#include "GatewayFixture.h"

#include <QJsonArray>

#include <algorithm>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

class OllamaClientTest : public GatewayFixture {
protected:
    QCoro::Task<QString> chat(QString system = "sys")
    {
        return service->generateWithOllama(system, "prompt", jpeg, cancel);
    }
};

} // namespace

TEST_F(OllamaClientTest, CloudChatRequest)
{
    service->ollamaCloudModel = QStringLiteral("llava:13b");
    service->ollamaCloudApiKey = QStringLiteral("cloud-key-77");
    server.on("POST", ollamaCloudChat, Reply::ollamaChat("a cat"));
    EXPECT_EQ(waitForTask(chat("")), "a cat");
    const auto sent = server.requests(ollamaCloudChat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json(),
              (QJsonObject{{"model", "llava:13b"},
                           {"stream", false},
                           {"messages", QJsonArray{QJsonObject{{"role", "user"},
                                                               {"content", "prompt"},
                                                               {"images", QJsonArray{QString::fromLatin1(jpeg.toBase64())}}}}}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer cloud-key-77");
}

TEST_F(OllamaClientTest, MissingConfigurationSendsNothing)
{
    struct Case {
        OllamaMode mode;
        std::optional<QString> model;
        std::optional<QString> key;
        QString expected;
    };
    const std::vector<Case> cases = {
        {OllamaMode::cloud, {}, {}, "Ollama cloud model is required"},
        {OllamaMode::cloud, QString("m"), {}, "Ollama cloud API key is required"},
        {OllamaMode::cloud, QString("m"), QString(""), "Ollama cloud API key is required"},
        {OllamaMode::local, QString(""), {}, "Ollama local model is required"},
    };
    for (const Case &c : cases) {
        service->ollamaMode = c.mode;
        service->ollamaCloudModel = c.model;
        service->ollamaLocalModel = c.model;
        service->ollamaCloudApiKey = c.key;
        const auto error = failureOf(chat());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), PollinationsError::Kind::configurationMissing);
        EXPECT_EQ(error->description(), c.expected);
    }
    service->ollamaMode = OllamaMode::local;
    service->ollamaLocalModel = QStringLiteral("m");
    service->ollamaLocalEndpoint = QStringLiteral("not a url");
    EXPECT_EQ(failureOf(chat())->kind(), PollinationsError::Kind::invalidURL);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OllamaClientTest, LocalChatUsesDefaultEndpointAndOptionalKey)
{
    service->ollamaMode = OllamaMode::local;
    service->ollamaLocalModel = QStringLiteral("moondream");
    server.on("POST", ollamaLocalChat, Reply::ollamaChat("local answer"));
    service->ollamaLocalApiKey = QStringLiteral("  ");
    EXPECT_EQ(waitForTask(chat()), "local answer");
    service->ollamaLocalApiKey = QStringLiteral("lk-1");
    service->ollamaLocalEndpoint = server.url("/custom/api/chat");
    server.on("POST", "/custom/api/chat", Reply::ollamaChat("custom"));
    EXPECT_EQ(waitForTask(chat()), "custom");

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].hasHeader("Authorization"));
    EXPECT_EQ(sent[0].json().value("messages").toArray().size(), 2);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer lk-1");
}

TEST_F(OllamaClientTest, ChatReplyShapes)
{
    service->ollamaMode = OllamaMode::local;
    service->ollamaLocalModel = QStringLiteral("m");
    struct Case {
        const char *name;
        Reply reply;
        QString result; // answer, or the failure's description
    };
    const std::vector<Case> cases = {
        {"response only", Reply::json({{"response", "r"}}), "r"},
        {"message wins", Reply::json({{"message", QJsonObject{{"content", "m"}}}, {"response", "r"}}), "m"},
        {"error", Reply::json({{"error", "model not found"}}), "API error (200): model not found"},
        {"nothing", Reply::json({{"done", true}}), "Parse error: Invalid Ollama response format"},
        {"empty answer", Reply::ollamaChat(""), "Parse error: Invalid Ollama response format"},
        {"array", Reply::text(200, "[]"), "Parse error: Invalid Ollama response format"},
        {"status", Reply::text(404, "no such model"), "API error (404): no such model"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", ollamaLocalChat, c.reply);
        try {
            EXPECT_EQ(waitForTask(chat()), c.result);
        } catch (const PollinationsError &error) {
            EXPECT_EQ(error.description(), c.result);
        }
    }
}

TEST_F(OllamaClientTest, CloudModelList)
{
    struct Case {
        const char *name;
        QJsonObject reply;
        QStringList names; // empty: expect the failure
        QString failure;
    };
    const auto named = [](std::initializer_list<const char *> names) {
        QJsonArray array;
        for (const char *name : names)
            array.append(QJsonObject{{"name", name}});
        return array;
    };
    QJsonArray withNameless = named({" b", "a", "b", ""});
    withNameless.append(QJsonObject{{"size", 3}});
    const std::vector<Case> cases = {
        {"models objects", {{"models", withNameless}}, {"a", "b"}, {}},
        {"empty models hides tags", {{"models", QJsonArray{}}, {"tags", named({"x"})}}, {},
         "Parse error: No Ollama models found"},
        {"tags", {{"tags", named({"z", "y"})}}, {"y", "z"}, {}},
        {"model texts", {{"models", QJsonArray{" qwen ", "Llama", "qwen", "alpha"}}},
         {"Llama", "alpha", "qwen"}, {}},
        {"nothing", {{"other", 1}}, {}, "Parse error: No Ollama models found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("GET", ollamaCloudTags, Reply::json(c.reply));
        try {
            EXPECT_EQ(waitForTask(service->fetchOllamaCloudModels()), c.names);
        } catch (const PollinationsError &error) {
            EXPECT_TRUE(c.names.isEmpty());
            EXPECT_EQ(error.description(), c.failure);
        }
    }
    server.on("GET", ollamaCloudTags, Reply::text(200, "[\"a\"]"));
    EXPECT_EQ(failureOf(service->fetchOllamaCloudModels())->description(),
              "Parse error: Invalid Ollama model list response");
    server.on("GET", ollamaCloudTags, Reply::text(503, "busy"));
    EXPECT_EQ(failureOf(service->fetchOllamaCloudModels())->description(), "API error (503): busy");

    // The list request carries no key and no body.
    service->ollamaCloudApiKey = QStringLiteral("cloud-key");
    failureOf(service->fetchOllamaCloudModels());
    const auto sent = server.requests(ollamaCloudTags);
    EXPECT_FALSE(sent.back().hasHeader("Authorization"));
    EXPECT_EQ(sent.back().method, "GET");
}

TEST(OllamaModelNames, LargeListsAreDeduplicatedAndSortedByCodePoint)
{
    // A million names, half of them repeats: a linear search per name takes hours here.
    QStringList names;
    const int distinct = 500'000;
    names.reserve(2 * distinct);
    for (int i = 0; i < distinct; ++i)
        names.append(QStringLiteral("model-%1").arg(distinct - i));
    for (int i = 0; i < distinct; ++i)
        names.append(QStringLiteral(" model-%1 ").arg(i + 1));
    const QStringList unique = PollinationsService::uniqueSortedModelNames(names);
    ASSERT_EQ(unique.size(), distinct);
    EXPECT_TRUE(std::is_sorted(unique.begin(), unique.end()));
    EXPECT_EQ(unique.first(), "model-1");

    // Beyond the BMP, code point order is not UTF-16 order.
    const QString fullWidthA = QString(QChar(0xFF21));
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    EXPECT_EQ(PollinationsService::uniqueSortedModelNames({emoji, fullWidthA, "b", "B", emoji}),
              (QStringList{"B", "b", fullWidthA, emoji}));
}
