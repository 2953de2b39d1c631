#include "GatewayFixture.h"
#include "support/ImageBytes.h"

#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"

#include <QJsonArray>
#include <QTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

const std::string png = pngImage();

class GenerationPipelineTest : public GatewayFixture {
protected:
    static constexpr const char *imagePrefix = "/pollinations/image/";

    void SetUp() override
    {
        GatewayFixture::SetUp();
        ai = std::make_unique<TessarynAIService>(*service, router);
        server.on("GET", "/pollinations/image/*", Reply::bytes(png, "image/png"));
    }

    void everyChatAnswers(const Reply &reply)
    {
        for (const char *path : {pollinationsChat, nvidiaChat, glmChat})
            server.on("POST", path, reply);
    }

    GenerationResult run(const QString &input, std::optional<CapturedContext> context = std::nullopt,
                         bool enhance = false)
    {
        return waitForTask(ai->process(input, std::move(context), std::nullopt, std::nullopt, std::nullopt,
                                       std::nullopt, enhance, cancel));
    }

    std::optional<ProcessingError> failure(const QString &input, bool enhance = false)
    {
        try {
            run(input, std::nullopt, enhance);
        } catch (const ProcessingError &error) {
            return error;
        }
        return std::nullopt;
    }

    // The one chat request that reached a provider, whichever answered it.
    RecordedRequest onlyChat() const
    {
        std::vector<RecordedRequest> chats;
        for (const auto &r : server.requests())
            if (r.method == "POST")
                chats.push_back(r);
        EXPECT_EQ(chats.size(), 1u);
        return chats.empty() ? RecordedRequest{} : chats.front();
    }

    std::vector<std::string> imagePaths() const
    {
        std::vector<std::string> out;
        for (const auto &r : server.requests())
            if (r.path.rfind(imagePrefix, 0) == 0)
                out.push_back(r.path.substr(std::string(imagePrefix).size()));
        return out;
    }

    SceneRouter router;
    std::unique_ptr<TessarynAIService> ai;
};

QString textOfUserMessage(const RecordedRequest &chat)
{
    const QJsonValue content = chat.json().value("messages").toArray().last().toObject().value("content");
    if (content.isString())
        return content.toString();
    for (const QJsonValue &part : content.toArray())
        if (part.toObject().value("type") == u"text"_qs)
            return part.toObject().value("text").toString();
    return {};
}

} // namespace

TEST_F(GenerationPipelineTest, BlankInputFailsBeforeAnything)
{
    LogCapture log;
    const auto error = failure(u" \n\t "_qs);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ProcessingError::Kind::emptyInput);
    EXPECT_EQ(error->description(), u"Input is empty"_qs);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(GenerationPipelineTest, TextRoadWithoutContext)
{
    everyChatAnswers(Reply::chat(u" Thanks, see you then! \n"_qs));
    LogCapture log;
    const GenerationResult result = run(u"  reply to Tom  "_qs);

    EXPECT_EQ(result.text, u" Thanks, see you then! \n"_qs); // used as it comes
    EXPECT_FALSE(result.imageData.has_value());
    const RecordedRequest chat = onlyChat();
    EXPECT_EQ(textOfUserMessage(chat), u"reply to Tom"_qs);
    // The persona alone (NVIDIA puts its think directive in front).
    EXPECT_TRUE(chat.json().value("messages").toArray().first().toObject().value("content").toString().endsWith(
        TessarynAIService::personaPrompt));
    EXPECT_TRUE(log.contains(u"[AIService] Detected text/vision intent"_qs));

    ASSERT_TRUE(result.decisionObject.has_value());
    const DecisionObject &d = *result.decisionObject;
    EXPECT_EQ(d.sceneID, u"general_text"_qs);
    EXPECT_FLOAT_EQ(d.sceneConfidence, 0.5f);
    EXPECT_EQ(d.intent, u"reply"_qs);
    EXPECT_FLOAT_EQ(d.intentConfidence, 0.6f);
    EXPECT_FALSE(d.needsScreenshot);
    EXPECT_EQ(d.outputType, OutputType::text);
    EXPECT_EQ(d.replacementStrategy.method, ReplacementStrategy::Method::deleteChars);
    EXPECT_FALSE(d.replacementStrategy.deleteCharCount.has_value());
    EXPECT_FALSE(d.safety.shareAllowed);
    EXPECT_FALSE(d.templateID.has_value());
    ASSERT_NE(d.result.textValue(), nullptr);
    EXPECT_EQ(*d.result.textValue(), *result.text);
}

TEST_F(GenerationPipelineTest, TextRoadWithContextAndScene)
{
    SceneConfig mail;
    mail.id = QUuid::createUuid();
    mail.name = u"邮件回复"_qs;
    mail.appBundleIDs = {u"thunderbird"_qs};
    mail.allowShare = true;
    mail.outputContract.tone = u"polite"_qs;
    mail.outputContract.lengthRange = LengthRange{10, 150};
    router.updateScenes({mail});

    CapturedContext context;
    context.inputBuffer = u"回复您好"_qs;
    context.appBundleID = u"thunderbird"_qs;
    context.appName = u"Thunderbird"_qs;
    context.windowTitle = u"Inbox"_qs;
    context.selection = u"Can we meet?"_qs;
    context.screenshotData = jpeg;
    everyChatAnswers(Reply::chat(u"好的"_qs));

    const GenerationResult result = run(u"回复您好"_qs, context);
    const RecordedRequest chat = onlyChat();
    EXPECT_EQ(textOfUserMessage(chat), u"回复您好\n\n[Context]\nApp: Thunderbird\nWindow: Inbox\nSelected Text: Can we meet?"_qs);
    EXPECT_TRUE(chat.body.find(QByteArray(jpeg.toBase64()).toStdString()) != std::string::npos);
    const QString system = chat.json().value("messages").toArray().first().toObject().value("content").toString();
    EXPECT_TRUE(system.endsWith(u"\nScene: 邮件回复.\nOutput Contract:\nLength: 10-150 chars\nTone: polite"_qs));

    const DecisionObject &d = *result.decisionObject;
    EXPECT_EQ(d.sceneID, mail.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FLOAT_EQ(d.sceneConfidence, 0.6f);
    EXPECT_TRUE(d.needsScreenshot);
    EXPECT_TRUE(d.safety.shareAllowed);
    EXPECT_EQ(d.style.tone, u"polite"_qs);
    EXPECT_EQ(d.style.length, u"medium"_qs);
}

TEST_F(GenerationPipelineTest, ContextWithoutAMatchingSceneRoutesToTheDefault)
{
    SceneConfig slack;
    slack.id = QUuid::createUuid();
    slack.name = u"Slack 消息"_qs;
    slack.appBundleIDs = {u"slack"_qs};
    slack.allowShare = true;
    slack.outputContract.tone = u"casual"_qs;
    router.updateScenes({slack});

    CapturedContext context;
    context.inputBuffer = u"reply to Tom"_qs;
    context.appBundleID = u"firefox"_qs; // no name, no window title, no selection
    everyChatAnswers(Reply::chat(u"Sure thing"_qs));

    const GenerationResult result = run(u" reply to Tom \n"_qs, context);
    const RecordedRequest chat = onlyChat();
    EXPECT_EQ(textOfUserMessage(chat), u"reply to Tom"_qs); // no context block
    const QString system = chat.json().value("messages").toArray().first().toObject().value("content").toString();
    EXPECT_TRUE(system.endsWith(TessarynAIService::personaPrompt + u"\nScene: 通用场景."_qs)) << system.toStdString();

    const DecisionObject &d = *result.decisionObject;
    EXPECT_EQ(d.sceneID, router.defaultScene().id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FLOAT_EQ(d.sceneConfidence, 0.5f);
    EXPECT_FALSE(d.safety.shareAllowed);
    EXPECT_FALSE(d.needsScreenshot);
    EXPECT_FALSE(d.style.tone.has_value());

    // The tool road keeps the routed scene as well.
    server.clearRequests();
    everyChatAnswers(Reply::chat(u"{\"action\":\"image\",\"prompt\":\"a fox\"}"_qs));
    const GenerationResult tool = run(u"reply to Tom"_qs, context);
    EXPECT_EQ(imagePaths(), std::vector<std::string>{"a fox"});
    EXPECT_EQ(tool.decisionObject->sceneID, d.sceneID);
}

TEST_F(GenerationPipelineTest, ImageRoads)
{
    const struct {
        const char *name;
        const char *input;
        bool enhance;
        const char *imagePrompt;
    } cases[] = {
        {"cleaned, no suffix", "请帮我画一张猫咪的图片", false, "猫咪的图片"},
        {"only request phrasing: the request itself", "请画一张", false, "请画一张"},
        {"enhancement failing still gets the suffix", "画一只猫", true, "画一只猫, safe, no nudity, no sexual content"},
    };
    everyChatAnswers(Reply::text(500, "down"));
    for (const auto &c : cases) {
        server.clearRequests();
        LogCapture log;
        const GenerationResult result = run(QString::fromUtf8(c.input), std::nullopt, c.enhance);
        EXPECT_EQ(result.imageData, QByteArray::fromStdString(png)) << c.name;
        EXPECT_FALSE(result.text.has_value()) << c.name;
        EXPECT_EQ(imagePaths(), std::vector<std::string>{c.imagePrompt}) << c.name;
        EXPECT_TRUE(log.contains(u"[AIService] Detected image intent"_qs)) << c.name;
        const DecisionObject &d = *result.decisionObject;
        EXPECT_EQ(d.sceneID, u"image_generation"_qs) << c.name;
        EXPECT_EQ(d.intent, u"image"_qs) << c.name;
        EXPECT_FLOAT_EQ(d.intentConfidence, 0.7f) << c.name;
        EXPECT_EQ(d.outputType, OutputType::image) << c.name;
        ASSERT_NE(d.result.imageValue(), nullptr) << c.name;
        EXPECT_EQ(d.result.imageValue()->prompt, QString::fromUtf8(c.imagePrompt)) << c.name;
        EXPECT_EQ(d.result.imageValue()->size, ImageSize::medium) << c.name;
    }
}

TEST_F(GenerationPipelineTest, ToolCallReplyIsRendered)
{
    everyChatAnswers(Reply::chat(
        u"```json\n{\"action\":\"dalle.text2im\",\"action_input\":\"{\\\"prompt\\\":\\\"a fox\\\"}\"}\n```"_qs));
    const GenerationResult result = run(u"show me something nice"_qs);
    EXPECT_FALSE(result.text.has_value());
    EXPECT_EQ(result.imageData, QByteArray::fromStdString(png));
    EXPECT_EQ(imagePaths(), std::vector<std::string>{"a fox"});
    const DecisionObject &d = *result.decisionObject;
    EXPECT_EQ(d.intent, u"image"_qs);
    EXPECT_FLOAT_EQ(d.intentConfidence, 0.6f);
    EXPECT_EQ(d.sceneID, u"image_generation"_qs);
    EXPECT_EQ(d.result.imageValue()->prompt, u"a fox"_qs);

    server.clearRequests();
    const QString search = u"{\"action\":\"web_search\",\"action_input\":\"weather\"}"_qs;
    everyChatAnswers(Reply::chat(search));
    EXPECT_EQ(run(u"weather?"_qs).text, search);
    EXPECT_TRUE(imagePaths().empty());
}

TEST_F(GenerationPipelineTest, ProviderFailuresBecomeGenerationFailed)
{
    everyChatAnswers(Reply::text(500, "down"));
    auto error = failure(u"reply to Tom"_qs);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), ProcessingError::Kind::generationFailed);
    EXPECT_TRUE(error->description().startsWith(u"Generation failed: "_qs)) << error->description().toStdString();
    EXPECT_TRUE(imagePaths().empty());

    server.on("GET", "/pollinations/image/*", Reply::text(500, "busy"));
    server.on("POST", "/api/paas/v4/images/generations", Reply::text(503, "overloaded"));
    error = failure(u"画一只猫"_qs);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->description(), u"Generation failed: API error (503): overloaded"_qs);
}

TEST_F(GenerationPipelineTest, CancellationEndsTheRequest)
{
    server.on("POST", pollinationsChat, Reply::stall());
    server.on("POST", nvidiaChat, Reply::stall());
    QTimer::singleShot(50, [this] { cancel.cancel(); });
    try {
        run(u"reply to Tom"_qs);
        FAIL() << "no error";
    } catch (const PollinationsError &error) {
        EXPECT_TRUE(error.isCancellation());
    }
}
