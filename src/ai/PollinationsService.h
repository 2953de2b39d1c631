#pragma once

#include "ai/HttpClient.h"
#include "ai/OllamaMode.h"
#include "ai/PollinationsError.h"
#include "ai/PollinationsModel.h"
#include "ai/VisionModelPreference.h"
#include "model/CancellationToken.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace tessaryn {

// The fixed service addresses. Tests point them at a loopback server.
struct PollinationsEndpoints {
    QString defaultPollinationsBaseURL = QStringLiteral("https://gen.pollinations.ai");
    QString glmBaseURL = QStringLiteral("https://open.bigmodel.cn/api/paas/v4");
    QString nvidiaChatCompletionsURL =
        QStringLiteral("https://integrate.api.nvidia.com/v1/chat/completions");
    QString ollamaCloudTagsURL = QStringLiteral("https://ollama.com/api/tags");
    QString ollamaCloudChatURL = QStringLiteral("https://ollama.com/api/chat");
    QString ollamaDefaultLocalEndpoint = QStringLiteral("http://127.0.0.1:11434/api/chat");
};

// Every time limit of the provider requests.
struct PollinationsTimings {
    std::chrono::milliseconds requestTimeout{60000};   // silence on one request
    std::chrono::milliseconds resourceTimeout{120000}; // one whole exchange
    std::chrono::milliseconds raceTimeout{30000};      // Pollinations chat, GLM chat, download
    std::chrono::milliseconds imageRequestTimeout{120000}; // Pollinations image GET
};

// The one client of every model provider: Pollinations, GLM, NVIDIA and Ollama. The
// configuration fields are written by the composition root and the settings dashboard and read
// at the moment of each request. Main thread only. Operations throw PollinationsError.
class PollinationsService {
public:
    PollinationsService(std::optional<QString> defaultPollinationsApiKey,
                        std::optional<QString> glmApiKey, std::optional<QString> nvidiaApiKey,
                        QString builtInNvidiaApiKey = {}, PollinationsEndpoints endpoints = {},
                        PollinationsTimings timings = {});
    PollinationsService(const PollinationsService &) = delete;
    PollinationsService &operator=(const PollinationsService &) = delete;

    // Fixed endpoints and credentials.
    QString defaultPollinationsBaseURL;
    const QString genChatCompletionsPath = QStringLiteral("/v1/chat/completions");
    QString glmBaseURL;
    const QString glmImageGenerationsPath = QStringLiteral("/images/generations");
    const QString glmImageModel = QStringLiteral("cogview-3-flash");
    QString nvidiaChatCompletionsURL;
    QString builtInNvidiaApiKey;
    QString ollamaCloudTagsURL;
    QString ollamaCloudChatURL;
    QString ollamaDefaultLocalEndpoint;
    std::optional<QString> defaultPollinationsApiKey;
    std::optional<QString> glmApiKey;

    // Configuration pushed from the settings.
    std::optional<QString> pollinationsApiKey;
    std::optional<QString> nvidiaApiKey;
    bool nvidiaEnabled = false;
    bool nvidiaThinkEnabled = false;
    bool ollamaEnabled = false;
    OllamaMode ollamaMode = OllamaMode::cloud;
    std::optional<QString> ollamaCloudModel;
    std::optional<QString> ollamaCloudApiKey;
    std::optional<QString> ollamaLocalModel;
    std::optional<QString> ollamaLocalEndpoint;
    std::optional<QString> ollamaLocalApiKey;
    bool pollinationsCustomEnabled = false;
    std::optional<QString> pollinationsBaseURLOverride;
    std::optional<QString> pollinationsImageModelOverride;
    std::optional<QString> pollinationsVisionModelOverride;
    VisionModelPreference visionModelPreference = VisionModelPreference::speed;
    bool allowGLMFallbackForPromptEnhancement = false;

    // Model lists.
    const QList<PollinationsModel> textModels = defaultModelOrder();
    QList<PollinationsModel> visionModels = defaultModelOrder();
    const PollinationsModel imageModel = PollinationsModel::zimage;

    static QList<PollinationsModel> defaultModelOrder();

    // ---- configuration rules
    void rebuildVisionModels();
    std::optional<QString> effectiveNvidiaApiKey() const;
    QString effectivePollinationsBaseURL() const;
    std::optional<QString> effectivePollinationsApiKey() const;
    std::optional<QString> effectivePollinationsHost() const;
    static std::optional<QString> normalizedPollinationsBaseURL(const std::optional<QString> &value);
    static std::optional<QString> normalizedModelOverride(const std::optional<QString> &value);
    static QList<PollinationsModel> visionCapableModels(const QList<PollinationsModel> &models,
                                                        const std::optional<QByteArray> &image);

    // ---- text generation with fallbacks
    QCoro::Task<QString> generateText(QString systemPrompt, QString prompt,
                                      std::optional<QByteArray> image, int maxTokens,
                                      float temperature, CancellationToken cancel);
    QCoro::Task<QString> generateVideoFallbackText(std::optional<PollinationsError> error,
                                                   QByteArray image, QString systemPrompt,
                                                   QString prompt, int maxTokens,
                                                   float temperature, CancellationToken cancel);

    // ---- chat wire formats
    QCoro::Task<QString> sendPollinationsChat(QString model, bool includeImage,
                                              QString systemPrompt, QString prompt,
                                              std::optional<QByteArray> image, int maxTokens,
                                              bool jsonMode, float temperature,
                                              CancellationToken cancel);
    QCoro::Task<QString> sendNvidiaChat(PollinationsModel model, QString systemPrompt,
                                        QString prompt, std::optional<QByteArray> image,
                                        std::optional<QList<QByteArray>> images, int maxTokens,
                                        bool forceNoThink, float temperature,
                                        CancellationToken cancel);
    QCoro::Task<QString> sendGLMChat(PollinationsModel model, QString systemPrompt,
                                     QString prompt, std::optional<QByteArray> image,
                                     int maxTokens, float temperature, bool jsonMode,
                                     CancellationToken cancel);
    QString applyThinkDirective(const QString &systemPrompt, bool forceNoThink) const;
    static std::optional<QString> extractMessageText(const QJsonValue &value);

    // ---- Ollama
    struct OllamaEndpoint {
        QUrl url;
        QString model;
        std::optional<QString> key;
    };
    QCoro::Task<QString> generateWithOllama(QString systemPrompt, QString prompt,
                                            QByteArray image, CancellationToken cancel);
    OllamaEndpoint resolveOllamaCloudEndpoint() const;
    OllamaEndpoint resolveOllamaLocalEndpoint() const;
    QCoro::Task<QString> sendOllamaChat(QUrl url, QString model, std::optional<QString> key,
                                        QString systemPrompt, QString prompt,
                                        std::optional<QByteArray> image, CancellationToken cancel);
    QCoro::Task<QStringList> fetchOllamaCloudModels(CancellationToken cancel = {});
    // The names trimmed, without empty ones and duplicates, in code point order.
    static QStringList uniqueSortedModelNames(const QStringList &names);

    // ---- shared request helpers (also used by the image and enhancement operations)
    // A request with the request time-out and, when a body is given, a JSON content type.
    HttpRequest jsonPost(const QUrl &url, const QJsonObject &body,
                         std::optional<QString> bearerKey) const;
    // Sends through the session; throws on transport failures, never on an HTTP status.
    QCoro::Task<HttpResponse> perform(HttpRequest request, CancellationToken cancel);
    // The same exchange raced against the given time (requestTimedOut when it elapses).
    QCoro::Task<HttpResponse> withTimeout(std::chrono::milliseconds limit, HttpRequest request,
                                          CancellationToken cancel);
    // apiError for a status other than 200, else the body read as a JSON value (a reader
    // failure is a jsonError).
    static QJsonValue readJsonReply(const HttpResponse &response);
    // The first choice's message content of a chat reply; parseError(message) when the shape
    // is not a non-empty "choices" array of objects with a "message" object.
    static QJsonValue chatMessageContent(const QJsonValue &reply, const QString &message);
    // A temperature as it reads in decimal (0.7f is sent as 0.7, 0.1234567f as 0.1234567).
    static double wireTemperature(float temperature);
    static QString imageDataURL(const QByteArray &jpeg);

    // ---- image generation and download (PollinationsImages.cpp)
    QCoro::Task<QByteArray> generateImage(QString prompt, CancellationToken cancel = {});
    QCoro::Task<QByteArray> generateGLMImage(QString prompt, int width, int height, QString quality,
                                             CancellationToken cancel = {});
    static std::optional<QJsonObject> findGLMImagePayload(const QJsonObject &reply);
    QCoro::Task<QByteArray> decodeGLMImagePayload(QJsonObject entry, CancellationToken cancel = {});
    QCoro::Task<QByteArray> downloadImage(QUrl url, CancellationToken cancel = {});

    // ---- image prompt enhancement (PollinationsEnhancement.cpp); never fails but on cancel
    QCoro::Task<QString> enhanceImagePrompt(QString prompt, bool safe, CancellationToken cancel = {});
    QCoro::Task<std::optional<QString>> generatePromptTemplate(QString prompt, bool safe,
                                                               CancellationToken cancel = {});
    QCoro::Task<std::optional<QString>> optimizeImagePrompt(QString prompt, bool safe,
                                                            CancellationToken cancel = {});
    QList<PollinationsModel> promptEnhancementModels() const;
    QCoro::Task<QString> sendEnhancementChat(PollinationsModel model, QString systemPrompt,
                                             QString prompt, int maxTokens, float temperature,
                                             bool jsonMode, CancellationToken cancel);

    HttpClient &session() { return m_session; }
    const PollinationsTimings &timings() const { return m_timings; }

private:
    QCoro::Task<QString> attemptModel(PollinationsModel model, QString systemPrompt,
                                      QString prompt, std::optional<QByteArray> image,
                                      int maxTokens, float temperature, CancellationToken cancel);

    PollinationsTimings m_timings;
    HttpClient m_session;
};

} // namespace tessaryn
