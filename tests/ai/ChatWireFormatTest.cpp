#include "GatewayFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

class ChatWireFormatTest : public GatewayFixture {};

QJsonArray messagesOf(const RecordedRequest &request)
{
    return request.json().value("messages").toArray();
}

} // namespace

TEST_F(ChatWireFormatTest, PollinationsSendsSystemMessageImagePartsAndKey)
{
    server.on("POST", pollinationsChat, Reply::chat("hi"));
    EXPECT_EQ(waitForTask(pollinations("openai", true, "", "Look", jpeg, 2000, true)), "hi");

    const auto sent = server.requests(pollinationsChat);
    ASSERT_EQ(sent.size(), 1u);
    const QJsonObject body = sent[0].json();
    EXPECT_EQ(body.value("model").toString(), "openai");
    EXPECT_EQ(body.value("max_tokens").toInt(), 2000);
    EXPECT_DOUBLE_EQ(body.value("temperature").toDouble(), 0.7);
    EXPECT_EQ(body.value("response_format").toObject().value("type").toString(), "json_object");
    const QJsonArray messages = body.value("messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(), (QJsonObject{{"role", "system"}, {"content", ""}}));
    const QJsonArray parts = messages[1].toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject(), (QJsonObject{{"type", "text"}, {"text", "Look"}}));
    EXPECT_EQ(parts[1].toObject().value("image_url").toObject(),
              (QJsonObject{{"url", "data:image/jpeg;base64," + QString::fromLatin1(jpeg.toBase64())},
                           {"detail", "auto"}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer pk-default-1234");
    EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
}

TEST_F(ChatWireFormatTest, PollinationsPlainContentAndKeyRules)
{
    server.on("POST", pollinationsChat, Reply::chat("ok"));
    // Include-image flag off: the prompt goes as plain text, no JSON mode member.
    waitForTask(pollinations("mistral", false, "sys", "Hello", jpeg));
    // Custom Pollinations without a user key: no key at all, not the default one.
    service->pollinationsCustomEnabled = true;
    waitForTask(pollinations("mistral", false, "sys", "Hello"));
    service->pollinationsApiKey = QStringLiteral("user-key-42");
    waitForTask(pollinations("mistral", false, "sys", "Hello"));

    const auto sent = server.requests(pollinationsChat);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(messagesOf(sent[0])[1].toObject(), (QJsonObject{{"role", "user"}, {"content", "Hello"}}));
    EXPECT_FALSE(sent[0].json().contains("response_format"));
    EXPECT_FALSE(sent[1].hasHeader("Authorization"));
    EXPECT_EQ(sent[2].header("Authorization"), "Bearer user-key-42");
}

TEST_F(ChatWireFormatTest, NvidiaBodyImagesAndThinkDirective)
{
    server.on("POST", nvidiaChat, Reply::chat("seen"));
    const QByteArray other("second frame");
    // Blank prompt, a single image and an images list: only the list is sent.
    EXPECT_EQ(waitForTask(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "Be brief",
                                                     "  \n", jpeg, QList<QByteArray>{other, jpeg},
                                                     0, false, 0.7f, cancel)),
              "seen");
    waitForTask(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "Hi", jpeg,
                                           std::nullopt, 50, true, 0.2f, cancel));

    const auto sent = server.requests(nvidiaChat);
    ASSERT_EQ(sent.size(), 2u);
    const QJsonObject first = sent[0].json();
    EXPECT_EQ(first.value("model").toString(), "nvidia/nemotron-nano-12b-v2-vl");
    EXPECT_FALSE(first.contains("max_tokens"));
    EXPECT_EQ(first.value("stream"), QJsonValue(false));
    EXPECT_NE(sent[0].body.find("\"top_p\":1"), std::string::npos);
    EXPECT_EQ(messagesOf(sent[0])[0].toObject().value("content").toString(), "/no_think\nBe brief");
    const QJsonArray parts = messagesOf(sent[0])[1].toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0].toObject().value("text").toString(), "Describe the visual content.");
    EXPECT_EQ(parts[1].toObject().value("image_url").toObject(),
              (QJsonObject{{"url", PollinationsService::imageDataURL(other)}}));
    EXPECT_EQ(sent[0].header("Accept"), "application/json");
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer nv-builtin-9012");

    EXPECT_EQ(sent[1].json().value("max_tokens").toInt(), 50);
    EXPECT_EQ(messagesOf(sent[1])[0].toObject().value("content").toString(), "/no_think");
    EXPECT_DOUBLE_EQ(sent[1].json().value("temperature").toDouble(), 0.2);
    EXPECT_NE(sent[1].body.find("\"temperature\":0.2,"), std::string::npos) << sent[1].body;
    // Every digit of a single-precision value goes out, and no digit it does not have.
    EXPECT_EQ(PollinationsService::wireTemperature(0.1234567f), 0.1234567);
    EXPECT_EQ(PollinationsService::wireTemperature(1.0f), 1.0);
}

TEST_F(ChatWireFormatTest, GlmBodyAndImageRules)
{
    server.on("POST", glmChat, Reply::chat("glm"));
    waitForTask(service->sendGLMChat(PollinationsModel::glmVision, "", "What is this?", jpeg,
                                        800, 0.6f, true, cancel));
    waitForTask(service->sendGLMChat(PollinationsModel::glmTextFlash, "sys", "Hi", jpeg, 10,
                                        0.6f, true, cancel));

    const auto sent = server.requests(glmChat);
    ASSERT_EQ(sent.size(), 2u);
    const QJsonObject vision = sent[0].json();
    const QJsonArray messages = vision.value("messages").toArray();
    ASSERT_EQ(messages.size(), 1); // no system message for an empty system prompt
    const QJsonArray parts = messages[0].toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts[0].toObject().value("type").toString(), "image_url");
    EXPECT_FALSE(parts[0].toObject().value("image_url").toObject().contains("detail"));
    EXPECT_EQ(parts[1].toObject(), (QJsonObject{{"type", "text"}, {"text", "What is this?"}}));
    EXPECT_EQ(vision.value("response_format").toObject().value("type").toString(), "text");
    EXPECT_DOUBLE_EQ(vision.value("top_p").toDouble(), 0.95);
    EXPECT_EQ(vision.value("do_sample"), QJsonValue(true));
    EXPECT_EQ(vision.value("tool_stream"), QJsonValue(false));
    EXPECT_EQ(vision.value("max_tokens").toInt(), 800);
    EXPECT_EQ(vision.value("thinking").toObject(),
              (QJsonObject{{"type", "enabled"}, {"clear_thinking", true}}));
    EXPECT_EQ(sent[0].header("Authorization"), "Bearer glm-key-5678");

    const QJsonObject text = sent[1].json();
    EXPECT_EQ(text.value("response_format").toObject().value("type").toString(), "json_object");
    EXPECT_EQ(text.value("messages").toArray()[1].toObject().value("content").toString(), "Hi");
}

TEST_F(ChatWireFormatTest, RequestsThatFailBeforeSending)
{
    service->builtInNvidiaApiKey.clear();
    service->glmApiKey.reset();
    const auto nvidia = failureOf(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x",
                                                          {}, {}, 1, false, 0.7f, cancel));
    ASSERT_TRUE(nvidia);
    EXPECT_EQ(nvidia->description(), "API error (401): NVIDIA API key not configured");
    const auto glm = failureOf(service->sendGLMChat(PollinationsModel::glmTextFlash, "", "x", {}, 1,
                                                    0.7f, false, cancel));
    ASSERT_TRUE(glm);
    EXPECT_EQ(glm->description(), "API error (401): GLM API key not configured");

    service->glmApiKey = QStringLiteral("glm");
    const auto unsupported = failureOf(service->sendGLMChat(PollinationsModel::glmVisionFlash, "",
                                                            "x", jpeg, 1, 0.7f, false, cancel));
    ASSERT_TRUE(unsupported);
    EXPECT_EQ(unsupported->kind(), PollinationsError::Kind::unsupportedImageInput);
    EXPECT_EQ(unsupported->description(), "GLM model glm-4v-flash does not support base64 image input");

    service->defaultPollinationsBaseURL = QStringLiteral("not a url");
    const auto invalid = failureOf(pollinations("openai", false, "", "x"));
    ASSERT_TRUE(invalid);
    EXPECT_EQ(invalid->description(), "Invalid URL");
    EXPECT_EQ(server.requestCount(), 0u);
}

// How each provider's reply is read.
TEST_F(ChatWireFormatTest, ReplyShapes)
{
    struct Case {
        const char *name;
        Reply reply;
        std::optional<QString> pollinationsText; // nullopt: expect the failure below
        QString pollinationsFailure;
        std::optional<QString> glmText;
        QString glmFailure;
    };
    const auto withContent = [](const QJsonValue &content) {
        const QJsonObject message{{"content", content}};
        return QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}};
    };
    const QJsonArray parts{QJsonObject{{"text", "Hel"}}, QJsonObject{{"content", "lo"}}, 42};
    const QJsonObject twoParts = withContent(parts);
    const QJsonObject emptyArray = withContent(QJsonArray{});
    const QJsonObject notObjects{{"choices", QJsonArray{1}}};
    const QJsonObject noMessage{{"choices", QJsonArray{QJsonObject{{"text", "x"}}}}};
    const std::vector<Case> cases = {
        {"string content", Reply::chat("answer"), "answer", {}, "answer", {}},
        {"content parts", Reply::json(twoParts), {}, "Parse error: Invalid response format", "Hello", {}},
        {"empty parts", Reply::json(emptyArray), {}, "Parse error: Invalid response format", {},
         "Parse error: Invalid GLM response format"},
        {"empty choices", Reply::emptyChoices(), {}, "Parse error: Invalid response format", {},
         "Parse error: Invalid GLM response format"},
        {"choices not objects", Reply::json(notObjects), {}, "Parse error: Invalid response format", {},
         "Parse error: Invalid GLM response format"},
        {"no message", Reply::json(noMessage), {}, "Parse error: Invalid response format", {},
         "Parse error: Invalid GLM response format"},
        {"blank content", Reply::chat("  \n"), {}, "Parse error: Invalid response format", {},
         "Parse error: Invalid GLM response format"},
        {"status 500 not UTF-8", Reply::text(500, "\xff\xfe"), {}, "API error (500): Unknown error", {},
         "API error (500): Unknown error"},
        {"status 429 with body", Reply::text(429, "slow down"), {}, "API error (429): slow down", {},
         "API error (429): slow down"},
        {"status 500 empty body", Reply::text(500, ""), {}, "API error (500): ", {}, "API error (500): "},
        {"status 407 from the service", Reply::text(407, "no"), {}, "API error (407): no", {},
         "API error (407): no"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server.on("POST", pollinationsChat, c.reply);
        server.on("POST", glmChat, c.reply);
        try {
            const QString text = waitForTask(pollinations("openai", false, "", "x"));
            EXPECT_EQ(std::optional<QString>(text), c.pollinationsText);
        } catch (const PollinationsError &error) {
            EXPECT_FALSE(c.pollinationsText);
            EXPECT_EQ(error.description(), c.pollinationsFailure);
        }
        try {
            const QString text = waitForTask(service->sendGLMChat(
                PollinationsModel::glmTextFlash, "", "x", {}, 10, 0.5f, false, cancel));
            EXPECT_EQ(std::optional<QString>(text), c.glmText);
        } catch (const PollinationsError &error) {
            EXPECT_FALSE(c.glmText);
            EXPECT_EQ(error.description(), c.glmFailure);
        }
    }
}

TEST_F(ChatWireFormatTest, BrokenRepliesAreErrors)
{
    server.enqueue("POST", nvidiaChat, Reply::malformedJson());
    server.enqueue("POST", nvidiaChat, Reply::closeConnection());
    server.enqueue("POST", nvidiaChat, Reply::text(200, "[1,2]"));
    std::string huge(3 * 1024 * 1024, 'x');
    server.enqueue("POST", nvidiaChat, Reply::chat(QString::fromStdString(huge)));
    const auto send = [this] {
        return service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x", {}, {}, 1, false,
                                       0.7f, cancel);
    };
    EXPECT_EQ(failureOf(send())->kind(), PollinationsError::Kind::jsonError);
    EXPECT_EQ(failureOf(send())->kind(), PollinationsError::Kind::transportError);
    EXPECT_EQ(failureOf(send())->description(), "Parse error: Invalid NVIDIA response format");
    EXPECT_EQ(waitForTask(send()).size(), huge.size());
}

TEST_F(ChatWireFormatTest, RaceTimeOutCancellationAndRequestTimeOutStayApart)
{
    // Pollinations and GLM are raced: a slow reply fails with "Request timed out".
    server.on("POST", pollinationsChat, Reply::stall());
    QElapsedTimer clock;
    clock.start();
    const auto raced = failureOf(pollinations("openai", false, "", "x"));
    ASSERT_TRUE(raced);
    EXPECT_EQ(raced->kind(), PollinationsError::Kind::requestTimedOut);
    EXPECT_EQ(raced->description(), "Request timed out");
    EXPECT_LT(clock.elapsed(), 2500);

    // NVIDIA is not raced: a reply slower than the race still arrives.
    server.on("POST", nvidiaChat, Reply::chat("late").after(std::chrono::milliseconds(600)));
    EXPECT_EQ(waitForTask(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x", {},
                                                     {}, 1, false, 0.7f, cancel)),
              "late");

    // A cancel is a cancellation, never a time-out.
    server.on("POST", nvidiaChat, Reply::stall());
    QTimer::singleShot(50, [this] { cancel.cancel(); });
    const auto cancelled = failureOf(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "",
                                                             "x", {}, {}, 1, false, 0.7f, cancel));
    ASSERT_TRUE(cancelled);
    EXPECT_TRUE(cancelled->isCancellation());

    // The request time-out of a silent connection is the network's time-out.
    PollinationsTimings t = shortTimings();
    t.requestTimeout = std::chrono::milliseconds(200);
    service = makeService(t);
    const auto silent = failureOf(service->sendNvidiaChat(PollinationsModel::nvidiaNemotron, "", "x",
                                                          {}, {}, 1, false, 0.7f, CancellationToken()));
    ASSERT_TRUE(silent);
    EXPECT_TRUE(silent->isTransportTimeout());
    EXPECT_NE(silent->kind(), PollinationsError::Kind::requestTimedOut);
    server.releaseStalls();
}

TEST(ThinkDirectiveTest, DirectiveTable)
{
    PollinationsService service(std::nullopt, std::nullopt, std::nullopt);
    struct Case {
        bool thinkEnabled;
        bool forced;
        QString prompt;
        QString expected;
    };
    const std::vector<Case> cases = {
        {false, false, "  Be kind \n", "/no_think\nBe kind"},
        {true, false, "Be kind", "/think\nBe kind"},
        {true, false, "", "/think"},
        {false, false, "/THINK Explain", "/THINK Explain"},
        {false, true, "/THINK Explain", "/no_think\nExplain"},
        {true, true, "/no_think  body", "/no_think\nbody"},
        {false, true, "", "/no_think"},
        {false, true, "/thinking aloud", "/no_think\ning aloud"},
    };
    for (const Case &c : cases) {
        service.nvidiaThinkEnabled = c.thinkEnabled;
        EXPECT_EQ(service.applyThinkDirective(c.prompt, c.forced), c.expected) << c.prompt.toStdString();
    }
}
