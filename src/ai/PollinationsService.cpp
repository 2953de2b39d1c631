#include "ai/PollinationsService.h"

#include "model/TrimmedText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>

namespace tessaryn {

PollinationsService::PollinationsService(std::optional<QString> defaultPollinationsKey,
                                         std::optional<QString> glmKey,
                                         std::optional<QString> nvidiaKey,
                                         QString builtInNvidiaKey, PollinationsEndpoints endpoints,
                                         PollinationsTimings timings)
    : defaultPollinationsBaseURL(endpoints.defaultPollinationsBaseURL),
      glmBaseURL(endpoints.glmBaseURL),
      nvidiaChatCompletionsURL(endpoints.nvidiaChatCompletionsURL),
      builtInNvidiaApiKey(std::move(builtInNvidiaKey)),
      ollamaCloudTagsURL(endpoints.ollamaCloudTagsURL),
      ollamaCloudChatURL(endpoints.ollamaCloudChatURL),
      ollamaDefaultLocalEndpoint(endpoints.ollamaDefaultLocalEndpoint),
      defaultPollinationsApiKey(trimmedOrNone(defaultPollinationsKey)),
      glmApiKey(trimmedOrNone(glmKey)),
      nvidiaApiKey(trimmedOrNone(nvidiaKey)),
      nvidiaEnabled(nvidiaApiKey.has_value()),
      m_timings(timings),
      m_session(timings.resourceTimeout)
{
}

QList<PollinationsModel> PollinationsService::defaultModelOrder()
{
    return {PollinationsModel::nvidiaNemotron, PollinationsModel::openai,
            PollinationsModel::glmVisionFlash};
}

void PollinationsService::rebuildVisionModels()
{
    QList<PollinationsModel> models = defaultModelOrder();
    if (visionModelPreference == VisionModelPreference::quality) {
        models.removeAll(PollinationsModel::nvidiaNemotron);
        models.append(PollinationsModel::nvidiaNemotron);
    }
    visionModels = models;
}

std::optional<QString> PollinationsService::effectiveNvidiaApiKey() const
{
    const QString candidate = nvidiaEnabled && nvidiaApiKey && !nvidiaApiKey->isEmpty()
        ? *nvidiaApiKey
        : builtInNvidiaApiKey;
    return trimmedOrNone(candidate);
}

QString PollinationsService::effectivePollinationsBaseURL() const
{
    if (pollinationsCustomEnabled && pollinationsBaseURLOverride)
        return *pollinationsBaseURLOverride;
    return defaultPollinationsBaseURL;
}

std::optional<QString> PollinationsService::effectivePollinationsApiKey() const
{
    const std::optional<QString> &key =
        pollinationsCustomEnabled ? pollinationsApiKey : defaultPollinationsApiKey;
    if (!key || key->isEmpty())
        return std::nullopt;
    return key;
}

std::optional<QString> PollinationsService::effectivePollinationsHost() const
{
    const QUrl url(effectivePollinationsBaseURL(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host().toLower();
}

std::optional<QString>
PollinationsService::normalizedPollinationsBaseURL(const std::optional<QString> &value)
{
    std::optional<QString> text = trimmedOrNone(value);
    if (!text)
        return std::nullopt;
    while (text->endsWith(QLatin1Char('/')))
        text->chop(1);
    return text;
}

std::optional<QString> PollinationsService::normalizedModelOverride(const std::optional<QString> &value)
{
    std::optional<QString> text = trimmedOrNone(value);
    if (text && *text == QLatin1String("openai.pollinations"))
        return QStringLiteral("openai");
    return text;
}

QList<PollinationsModel>
PollinationsService::visionCapableModels(const QList<PollinationsModel> &models,
                                         const std::optional<QByteArray> &image)
{
    if (!image)
        return models;
    QList<PollinationsModel> kept;
    for (PollinationsModel model : models) {
        if (model == PollinationsModel::openai || model == PollinationsModel::gemini
            || model == PollinationsModel::nvidiaNemotron || model == PollinationsModel::glmVision)
            kept.append(model);
    }
    return kept;
}

// ---- shared request helpers

HttpRequest PollinationsService::jsonPost(const QUrl &url, const QJsonObject &body,
                                          std::optional<QString> bearerKey) const
{
    HttpRequest request;
    request.url = url;
    request.method = "POST";
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    request.bearerKey = std::move(bearerKey);
    request.timeout = m_timings.requestTimeout;
    return request;
}

QCoro::Task<HttpResponse> PollinationsService::perform(HttpRequest request, CancellationToken cancel)
{
    co_return co_await m_session.send(std::move(request), cancel);
}

QCoro::Task<HttpResponse> PollinationsService::withTimeout(std::chrono::milliseconds limit,
                                                           HttpRequest request,
                                                           CancellationToken cancel)
{
    co_return co_await m_session.send(std::move(request), cancel, limit);
}

QJsonValue PollinationsService::readJsonReply(const HttpResponse &response)
{
    if (response.status != 200)
        throw PollinationsError::apiError(response.status, response.errorText);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PollinationsError::jsonError(parseError.errorString());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return {};
}

QJsonValue PollinationsService::chatMessageContent(const QJsonValue &reply, const QString &message)
{
    const QJsonValue choices = reply.toObject().value(QLatin1String("choices"));
    if (!reply.isObject() || !choices.isArray() || choices.toArray().isEmpty())
        throw PollinationsError::parseError(message);
    for (const QJsonValue &choice : choices.toArray())
        if (!choice.isObject())
            throw PollinationsError::parseError(message);
    const QJsonValue messageValue = choices.toArray().first().toObject().value(QLatin1String("message"));
    if (!messageValue.isObject())
        throw PollinationsError::parseError(message);
    return messageValue.toObject().value(QLatin1String("content"));
}

double PollinationsService::wireTemperature(float temperature)
{
    // The shortest decimal that reads back as the same float, so 0.7f goes out as 0.7 and no
    // digit of the caller's value is lost.
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, temperature);
    double value = temperature;
    std::from_chars(digits, written.ptr, value);
    return value;
}

QString PollinationsService::imageDataURL(const QByteArray &jpeg)
{
    return QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(jpeg.toBase64());
}

} // namespace tessaryn
