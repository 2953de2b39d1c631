#include "ai/PollinationsService.h"

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {
using Models = QList<PollinationsModel>;
const std::optional<QString> none;
}

TEST(GatewayConfigurationTest, Normalisers)
{
    using S = PollinationsService;
    EXPECT_EQ(S::normalizedPollinationsBaseURL(QString("  https://x.example// \n")), "https://x.example");
    EXPECT_EQ(S::normalizedPollinationsBaseURL(QString("///")), QString(""));
    EXPECT_EQ(S::normalizedPollinationsBaseURL(QString("  \n")), none);
    EXPECT_EQ(S::normalizedPollinationsBaseURL(none), none);
    EXPECT_EQ(S::normalizedModelOverride(QString(" openai.pollinations ")), "openai");
    EXPECT_EQ(S::normalizedModelOverride(QString("OPENAI.POLLINATIONS")), "OPENAI.POLLINATIONS");
    EXPECT_EQ(S::normalizedModelOverride(QString(" ")), none);
}

TEST(GatewayConfigurationTest, CatalogueAndEnumerations)
{
    EXPECT_EQ(pollinationsModelFromRaw("OpenAI"), std::nullopt);
    EXPECT_EQ(pollinationsModelFromRaw("glm-4v-flash"), PollinationsModel::glmVisionFlash);
    // The identifiers sent to the providers and the names in log lines, in declaration order.
    const QList<QPair<QString, QString>> catalogue = {
        {"openai", "OpenAI"},
        {"mistral", "Mistral"},
        {"gemini", "Gemini"},
        {"deepseek", "DeepSeek"},
        {"nvidia/nemotron-nano-12b-v2-vl", "NVIDIA Nemotron Nano 12B VL"},
        {"glm-4-flash-250414", "GLM 4 Flash 250414"},
        {"glm-4.6v-flash", "GLM 4.6V Flash"},
        {"glm-4v-flash", "GLM 4V Flash"},
        {"zimage", "ZImage"},
        {"flux", "Flux"},
        {"turbo", "Turbo"},
    };
    ASSERT_EQ(allPollinationsModels().size(), catalogue.size());
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
        const PollinationsModel model = allPollinationsModels()[i];
        EXPECT_EQ(rawValue(model), catalogue[i].first);
        EXPECT_EQ(displayName(model), catalogue[i].second);
        EXPECT_EQ(pollinationsModelFromRaw(rawValue(model)), model);
    }
    EXPECT_EQ(ollamaModeFromRaw("Local"), std::nullopt);
    EXPECT_EQ(visionModelPreferenceFromRaw("quality"), VisionModelPreference::quality);
    for (OllamaMode mode : allOllamaModes())
        EXPECT_EQ(ollamaModeFromRaw(rawValue(mode)), mode);
    for (VisionModelPreference preference : allVisionModelPreferences())
        EXPECT_EQ(visionModelPreferenceFromRaw(rawValue(preference)), preference);
    EXPECT_EQ(allOllamaModes(), (QList<OllamaMode>{OllamaMode::cloud, OllamaMode::local}));
    EXPECT_EQ(allVisionModelPreferences().first(), VisionModelPreference::speed);
}

TEST(GatewayConfigurationTest, ConstructorDefaultsAndVisionLists)
{
    PollinationsService service(QString(" pk \n"), QString("   "), std::nullopt);
    EXPECT_EQ(service.defaultPollinationsApiKey, "pk");
    EXPECT_EQ(service.glmApiKey, none);
    EXPECT_FALSE(service.nvidiaEnabled);
    EXPECT_TRUE(PollinationsService(none, none, QString("nv")).nvidiaEnabled);
    EXPECT_TRUE(service.ollamaDefaultLocalEndpoint.startsWith("http://127.0.0.1:11434/api/chat"));
    // The fixed addresses: https, with their fixed paths; the Ollama list and chat on one host.
    const QUrl pollinations(service.defaultPollinationsBaseURL);
    const QUrl glm(service.glmBaseURL);
    const QUrl nvidia(service.nvidiaChatCompletionsURL);
    const QUrl tags(service.ollamaCloudTagsURL);
    const QUrl chat(service.ollamaCloudChatURL);
    for (const QUrl &url : {pollinations, glm, nvidia, tags, chat})
        EXPECT_EQ(url.scheme(), "https") << url.toString().toStdString();
    EXPECT_FALSE(service.defaultPollinationsBaseURL.endsWith('/'));
    EXPECT_EQ(glm.path(), "/api/paas/v4");
    EXPECT_EQ(nvidia.path(), "/v1/chat/completions");
    EXPECT_EQ(tags.path(), "/api/tags");
    EXPECT_EQ(chat.path(), "/api/chat");
    EXPECT_EQ(tags.host(), chat.host());
    EXPECT_EQ(service.genChatCompletionsPath, "/v1/chat/completions");
    EXPECT_EQ(service.glmImageGenerationsPath, "/images/generations");
    EXPECT_EQ(service.glmImageModel, "cogview-3-flash");
    EXPECT_EQ(service.imageModel, PollinationsModel::zimage);
    EXPECT_FALSE(service.nvidiaThinkEnabled || service.ollamaEnabled
                 || service.pollinationsCustomEnabled
                 || service.allowGLMFallbackForPromptEnhancement);
    EXPECT_EQ(service.ollamaMode, OllamaMode::cloud);
    EXPECT_EQ(service.visionModelPreference, VisionModelPreference::speed);
    // 60 s per request, 120 s per whole exchange, 30 s for the raced requests.
    EXPECT_EQ(service.timings().requestTimeout, std::chrono::seconds(60));
    EXPECT_EQ(service.timings().resourceTimeout, std::chrono::seconds(120));
    EXPECT_EQ(service.timings().raceTimeout, std::chrono::seconds(30));
    EXPECT_EQ(service.session().resourceTimeout(), std::chrono::seconds(120));

    const Models speed{PollinationsModel::nvidiaNemotron, PollinationsModel::openai,
                       PollinationsModel::glmVisionFlash};
    const Models quality{PollinationsModel::openai, PollinationsModel::glmVisionFlash,
                         PollinationsModel::nvidiaNemotron};
    EXPECT_EQ(service.visionModels, speed);
    service.visionModelPreference = VisionModelPreference::quality;
    service.rebuildVisionModels();
    service.rebuildVisionModels();
    EXPECT_EQ(service.visionModels, quality);
    service.visionModelPreference = VisionModelPreference::speed;
    service.rebuildVisionModels();
    EXPECT_EQ(service.visionModels, speed);
    EXPECT_EQ(service.textModels, speed);

    const QByteArray image("x");
    EXPECT_EQ(PollinationsService::visionCapableModels(speed, image),
              (Models{PollinationsModel::nvidiaNemotron, PollinationsModel::openai}));
    EXPECT_EQ(PollinationsService::visionCapableModels(quality, image),
              (Models{PollinationsModel::openai, PollinationsModel::nvidiaNemotron}));
    EXPECT_EQ(PollinationsService::visionCapableModels(speed, std::nullopt), speed);
    EXPECT_EQ(PollinationsService::visionCapableModels({PollinationsModel::glmVision,
                                                        PollinationsModel::mistral},
                                                       image),
              Models{PollinationsModel::glmVision});
}

TEST(GatewayConfigurationTest, EffectiveKeysAndHost)
{
    struct Case {
        bool enabled;
        std::optional<QString> userKey;
        QString builtIn;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {true, QString("user"), " built ", QString("user")},
        {false, QString("user"), " built ", QString("built")},
        {true, none, "built", QString("built")},
        {true, QString(""), "built", QString("built")},
        {true, none, " \n", none},
    };
    for (const Case &c : cases) {
        PollinationsService service(none, none, none, c.builtIn);
        service.nvidiaEnabled = c.enabled;
        service.nvidiaApiKey = c.userKey;
        EXPECT_EQ(service.effectiveNvidiaApiKey(), c.expected);
    }

    PollinationsService service(QString("default"), none, none);
    service.pollinationsApiKey = QString("user");
    EXPECT_EQ(service.effectivePollinationsApiKey(), "default");
    service.pollinationsCustomEnabled = true;
    EXPECT_EQ(service.effectivePollinationsApiKey(), "user");
    service.pollinationsApiKey.reset();
    EXPECT_EQ(service.effectivePollinationsApiKey(), none);

    service.pollinationsBaseURLOverride = QString("https://My.Host.Example:8443/base");
    EXPECT_EQ(service.effectivePollinationsHost(), "my.host.example");
    service.pollinationsCustomEnabled = false;
    EXPECT_EQ(service.effectivePollinationsHost(), QUrl(service.defaultPollinationsBaseURL).host());
    service.defaultPollinationsBaseURL = "::not a url";
    EXPECT_EQ(service.effectivePollinationsHost(), none);
}

TEST(GatewayConfigurationTest, ErrorTexts)
{
    using E = PollinationsError;
    EXPECT_EQ(E::apiError(500, "x").description(), "API error (500): x");
    EXPECT_EQ(E::apiError(500, "x").debugText(), "apiError(500, \"x\")");
    EXPECT_EQ(E::parseError("p").description(), "Parse error: p");
    EXPECT_EQ(E::imageGenerationFailed(404).description(), "Image generation failed with status 404");
    EXPECT_EQ(E::configurationMissing("c").description(), "c");
    EXPECT_EQ(E::allModelsFailed().description(), "All models failed to process request");
    EXPECT_EQ(E::invalidImageData().description(), "Invalid image data received");
    EXPECT_EQ(E::invalidPrompt().description(), "Invalid prompt");
    EXPECT_STREQ(E::requestTimedOut().what(), "Request timed out");
}
