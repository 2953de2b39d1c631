#include "GatewayFixture.h"

#include <QJsonArray>
#include <QTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// Which provider and model each request went to, and whether it carried an image.
struct Attempt {
    std::string path;
    QString model;
    bool image;
    bool operator==(const Attempt &) const = default;
};

void PrintTo(const Attempt &a, std::ostream *os)
{
    *os << a.path << " " << a.model.toStdString() << (a.image ? " +image" : "");
}

class TextGenerationTest : public GatewayFixture {
protected:
    std::vector<Attempt> attempts() const
    {
        std::vector<Attempt> result;
        for (const RecordedRequest &request : server.requests()) {
            const QJsonObject body = request.json();
            const bool image = request.body.find("image_url") != std::string::npos
                || request.body.find("\"images\"") != std::string::npos;
            result.push_back({request.path, body.value("model").toString(), image});
        }
        return result;
    }

    QCoro::Task<QString> generate(std::optional<QByteArray> image)
    {
        return service->generateText("sys", "prompt", image, 2000, 0.7f, cancel);
    }

    void failEverything()
    {
        server.on("POST", pollinationsChat, Reply::text(500, "pollinations down"));
        server.on("POST", nvidiaChat, Reply::text(500, "nvidia down"));
        server.on("POST", glmChat, Reply::text(500, "glm down"));
        server.on("POST", ollamaCloudChat, Reply::text(500, "ollama down"));
        server.on("POST", ollamaLocalChat, Reply::text(500, "ollama down"));
    }
};

const QString nemotron = "nvidia/nemotron-nano-12b-v2-vl";

} // namespace

TEST_F(TextGenerationTest, ImageRequestFallsBackToTextModelsWithoutImage)
{
    failEverything();
    LogCapture log;
    const auto error = failureOf(generate(jpeg));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "API error (500): glm down");
    const std::vector<Attempt> expected = {
        {nvidiaChat, nemotron, true},          {pollinationsChat, "openai", true},
        {nvidiaChat, nemotron, false},         {pollinationsChat, "openai", false},
        {glmChat, "glm-4v-flash", false},
    };
    EXPECT_EQ(attempts(), expected);
    EXPECT_EQ(log.lines(),
              QStringList({"[Pollinations] Text generation failed with NVIDIA Nemotron Nano 12B VL: nvidia down",
                           "[Pollinations] Text generation failed with OpenAI: pollinations down",
                           "[Pollinations] All vision models failed. Retrying without image.",
                           "[Pollinations] Text generation failed with NVIDIA Nemotron Nano 12B VL (no image): apiError(500, \"nvidia down\")",
                           "[Pollinations] Text generation failed with OpenAI (no image): apiError(500, \"pollinations down\")",
                           "[Pollinations] Text generation failed with GLM 4V Flash (no image): apiError(500, \"glm down\")",
                           "[Pollinations] Attempt 1 of 5 failed: NVIDIA (NVIDIA Nemotron Nano 12B VL): apiError(500, \"nvidia down\")",
                           "[Pollinations] Attempt 2 of 5 failed: Pollinations (OpenAI): apiError(500, \"pollinations down\")",
                           "[Pollinations] Attempt 3 of 5 failed: NVIDIA (NVIDIA Nemotron Nano 12B VL, no image): apiError(500, \"nvidia down\")",
                           "[Pollinations] Attempt 4 of 5 failed: Pollinations (OpenAI, no image): apiError(500, \"pollinations down\")",
                           "[Pollinations] Attempt 5 of 5 failed: GLM (GLM 4V Flash, no image): apiError(500, \"glm down\")"}));

    server.clearRequests();
    server.on("POST", glmChat, Reply::chat("from glm"));
    LogCapture second;
    EXPECT_EQ(waitForTask(generate(jpeg)), "from glm");
    EXPECT_TRUE(second.contains("[Pollinations] Text generated with GLM 4V Flash (no image)"));
}

TEST_F(TextGenerationTest, ModelOrderWithoutImageAndWithQualityPreference)
{
    failEverything();
    const auto error = failureOf(generate(std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "glm down");
    const std::vector<Attempt> textOnly = {{nvidiaChat, nemotron, false},
                                           {pollinationsChat, "openai", false},
                                           {glmChat, "glm-4v-flash", false}};
    EXPECT_EQ(attempts(), textOnly);

    server.clearRequests();
    service->visionModelPreference = VisionModelPreference::quality;
    service->rebuildVisionModels();
    server.on("POST", nvidiaChat, Reply::chat("nv"));
    LogCapture log;
    EXPECT_EQ(waitForTask(generate(jpeg)), "nv");
    const std::vector<Attempt> quality = {{pollinationsChat, "openai", true}, {nvidiaChat, nemotron, true}};
    EXPECT_EQ(attempts(), quality);
    EXPECT_TRUE(log.contains("[Pollinations] Text generated with NVIDIA Nemotron Nano 12B VL"));
}

TEST_F(TextGenerationTest, OllamaVisionAnswersImageRequestsAlone)
{
    failEverything();
    service->ollamaEnabled = true;
    service->ollamaCloudModel = QStringLiteral("llava");
    service->ollamaCloudApiKey = QStringLiteral("ollama-key-1");
    const auto error = failureOf(generate(jpeg));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "API error (500): ollama down");
    EXPECT_EQ(attempts(), (std::vector<Attempt>{{ollamaCloudChat, "llava", true}}));

    // Without an image Ollama is not consulted.
    server.clearRequests();
    server.on("POST", nvidiaChat, Reply::chat("nv"));
    EXPECT_EQ(waitForTask(generate(std::nullopt)), "nv");
    EXPECT_EQ(attempts(), (std::vector<Attempt>{{nvidiaChat, nemotron, false}}));
}

TEST_F(TextGenerationTest, CustomModelIsTriedFirstAndItsErrorIsNeverFinal)
{
    failEverything();
    service->pollinationsCustomEnabled = true;
    service->pollinationsVisionModelOverride = QStringLiteral("my-model");
    server.on("POST", pollinationsChat, [](const RecordedRequest &request) {
        return request.json().value("model").toString() == "my-model" ? Reply::text(503, "custom down")
                                                                      : Reply::text(500, "list down");
    });
    LogCapture log;
    const auto error = failureOf(generate(std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), "glm down");
    EXPECT_EQ(attempts().front(), (Attempt{pollinationsChat, "my-model", false}));
    EXPECT_TRUE(log.contains("[Pollinations] Custom Pollinations model failed: apiError(503, \"custom down\")"));

    // The custom model gets the image whenever there is one.
    server.clearRequests();
    server.on("POST", pollinationsChat, Reply::chat("custom"));
    LogCapture success;
    EXPECT_EQ(waitForTask(generate(jpeg)), "custom");
    EXPECT_EQ(attempts(), (std::vector<Attempt>{{pollinationsChat, "my-model", true}}));
    EXPECT_TRUE(success.contains("[Pollinations] Text generated with custom model my-model"));

    // An empty override means no custom attempt.
    server.clearRequests();
    service->pollinationsVisionModelOverride = QString();
    LogCapture none;
    waitForTask(generate(std::nullopt));
    EXPECT_FALSE(none.contains("custom"));
    EXPECT_EQ(attempts().front().path, nvidiaChat);
}

TEST_F(TextGenerationTest, SpecialFailureLines)
{
    failEverything();
    server.on("POST", glmChat, Reply::text(400, "{\"error\":{\"code\":\"1210\"}}"));
    service->builtInNvidiaApiKey.clear();
    LogCapture log;
    failureOf(generate(std::nullopt));
    EXPECT_TRUE(log.contains("[Pollinations] GLM error 1210. Skipping model.")) << log.joined().toStdString();
    EXPECT_TRUE(log.contains(
        "[Pollinations] Text generation failed with NVIDIA Nemotron Nano 12B VL: NVIDIA API key not configured"));
}

TEST_F(TextGenerationTest, CancellingEndsTheLoopAtOnce)
{
    server.on("POST", nvidiaChat, Reply::stall());
    server.on("POST", pollinationsChat, Reply::chat("should not be asked"));
    // Cancel once the first attempt is on the wire, however slowly it got there.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (server.requestCount() >= 1) {
            poll.stop();
            cancel.cancel();
        }
    });
    poll.start(5);
    const auto error = failureOf(generate(jpeg));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isCancellation());
    EXPECT_EQ(server.requestCount(), 1u);
    server.releaseStalls();
}

TEST_F(TextGenerationTest, VideoFallbackTriesOtherVisionModelsWithTheFrame)
{
    failEverything();
    const auto nvidiaError = PollinationsError::apiError(502, "nvidia video failed");
    LogCapture log;
    const auto error = failureOf(service->generateVideoFallbackText(nvidiaError, jpeg, "sys", "what",
                                                                    2000, 0.7f, cancel));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "API error (502): nvidia video failed");
    EXPECT_EQ(attempts(), (std::vector<Attempt>{{pollinationsChat, "openai", true}}));
    EXPECT_TRUE(log.contains("[Pollinations] Video fallback failed with OpenAI: apiError(500, \"pollinations down\")"));

    const auto none = failureOf(service->generateVideoFallbackText(std::nullopt, jpeg, "", "", 10,
                                                                   0.7f, cancel));
    EXPECT_EQ(none->kind(), PollinationsError::Kind::allModelsFailed);

    server.on("POST", pollinationsChat, Reply::chat("frame text"));
    EXPECT_EQ(waitForTask(service->generateVideoFallbackText(nvidiaError, jpeg, "", "", 10, 0.7f, cancel)),
              "frame text");
}

TEST_F(TextGenerationTest, EveryFailedAttemptIsLoggedWithItsProviderBeforeTheFinalError)
{
    // NVIDIA answers 500 with no text, Pollinations cannot be reached, GLM has no key: the
    // final error is GLM's, and each provider's own reason is in the log before it.
    PollinationsEndpoints unreachable = endpoints();
    unreachable.defaultPollinationsBaseURL = QStringLiteral("http://127.0.0.1:1/pollinations");
    service = std::make_unique<PollinationsService>(QStringLiteral("pk-default-1234"), std::nullopt, std::nullopt,
                                                    QStringLiteral("nv-builtin-9012"), unreachable, shortTimings());
    server.on("POST", nvidiaChat, Reply::text(500, ""));
    LogCapture log;
    const auto error = failureOf(generate(std::nullopt));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "API error (401): GLM API key not configured");
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 3);
    const QStringList summary = lines.mid(lines.size() - 3);
    EXPECT_EQ(summary[0], "[Pollinations] Attempt 1 of 3 failed: NVIDIA (NVIDIA Nemotron Nano 12B VL): apiError(500, \"\")");
    EXPECT_EQ(summary[1], "[Pollinations] Attempt 2 of 3 failed: Pollinations (OpenAI): Connection refused");
    EXPECT_EQ(summary[2],
              "[Pollinations] Attempt 3 of 3 failed: GLM (GLM 4V Flash): apiError(401, \"GLM API key not configured\")");

    // The image road counts its retries without the image as attempts of their own.
    LogCapture withImage;
    failureOf(generate(jpeg));
    EXPECT_TRUE(withImage.contains("[Pollinations] Attempt 5 of 5 failed: GLM (GLM 4V Flash, no image): "))
        << withImage.joined().toStdString();
}
