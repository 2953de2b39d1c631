// The Ollama chat (cloud or local server) and the cloud model list.
#include "ai/PollinationsService.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace tessaryn {

namespace {

bool isBlank(const std::optional<QString> &value)
{
    return !value || value->isEmpty();
}

QUrl chatURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw PollinationsError::invalidURL();
    return url;
}

// "models" or "tags" as names of objects; nullopt when the value is not an array of objects.
std::optional<QStringList> objectNames(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonValue name = element.toObject().value(QLatin1String("name"));
        if (name.isString())
            names.append(name.toString());
    }
    return names;
}

// Plain code point order without decoding: UTF-16 order differs from it only where a
// surrogate meets a unit from U+E000 up, so surrogates are ranked above those units.
char32_t codePointRank(char16_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDFFF)
        return unit + 0x2000;
    if (unit >= 0xE000)
        return unit - 0x800;
    return unit;
}

bool codePointLess(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    return a.size() < b.size();
}

std::optional<QStringList> textNames(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QStringList names;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isString())
            return std::nullopt;
        names.append(element.toString());
    }
    return names;
}

} // namespace

QCoro::Task<QString> PollinationsService::generateWithOllama(QString systemPrompt, QString prompt,
                                                             QByteArray image,
                                                             CancellationToken cancel)
{
    const OllamaEndpoint endpoint = ollamaMode == OllamaMode::local ? resolveOllamaLocalEndpoint()
                                                                    : resolveOllamaCloudEndpoint();
    co_return co_await sendOllamaChat(endpoint.url, endpoint.model, endpoint.key, systemPrompt,
                                      prompt, image, cancel);
}

PollinationsService::OllamaEndpoint PollinationsService::resolveOllamaCloudEndpoint() const
{
    if (isBlank(ollamaCloudModel))
        throw PollinationsError::configurationMissing(QStringLiteral("Ollama cloud model is required"));
    if (isBlank(ollamaCloudApiKey))
        throw PollinationsError::configurationMissing(
            QStringLiteral("Ollama cloud API key is required"));
    return {chatURL(ollamaCloudChatURL), *ollamaCloudModel, ollamaCloudApiKey};
}

PollinationsService::OllamaEndpoint PollinationsService::resolveOllamaLocalEndpoint() const
{
    if (isBlank(ollamaLocalModel))
        throw PollinationsError::configurationMissing(QStringLiteral("Ollama local model is required"));
    return {chatURL(ollamaLocalEndpoint.value_or(ollamaDefaultLocalEndpoint)), *ollamaLocalModel,
            ollamaLocalApiKey};
}

QCoro::Task<QString> PollinationsService::sendOllamaChat(QUrl url, QString model,
                                                         std::optional<QString> key,
                                                         QString systemPrompt, QString prompt,
                                                         std::optional<QByteArray> image,
                                                         CancellationToken cancel)
{
    QJsonArray messages;
    if (!systemPrompt.isEmpty())
        messages.append(QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                                    {QStringLiteral("content"), systemPrompt}});
    QJsonObject user{{QStringLiteral("role"), QStringLiteral("user")},
                     {QStringLiteral("content"), prompt}};
    if (image)
        user.insert(QStringLiteral("images"), QJsonArray{QString::fromLatin1(image->toBase64())});
    messages.append(user);
    const QJsonObject body{{QStringLiteral("model"), model},
                           {QStringLiteral("messages"), messages},
                           {QStringLiteral("stream"), false}};

    if (key)
        key = key->trimmed();
    const HttpResponse response = co_await perform(jsonPost(url, body, key), cancel);
    const QJsonValue reply = readJsonReply(response);
    const QString failure = QStringLiteral("Invalid Ollama response format");
    if (!reply.isObject())
        throw PollinationsError::parseError(failure);
    const QJsonObject object = reply.toObject();
    std::optional<QString> answer;
    const QJsonValue messageValue = object.value(QLatin1String("message"));
    if (messageValue.isObject() && messageValue.toObject().value(QLatin1String("content")).isString())
        answer = messageValue.toObject().value(QLatin1String("content")).toString();
    else if (object.value(QLatin1String("response")).isString())
        answer = object.value(QLatin1String("response")).toString();
    else if (object.value(QLatin1String("error")).isString())
        throw PollinationsError::apiError(
            response.status,
            HttpClient::errorTextOf(object.value(QLatin1String("error")).toString().toUtf8(), key));
    if (!answer || answer->trimmed().isEmpty())
        throw PollinationsError::parseError(failure);
    co_return *answer;
}

QCoro::Task<QStringList> PollinationsService::fetchOllamaCloudModels(CancellationToken cancel)
{
    const QUrl url(ollamaCloudTagsURL, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw PollinationsError::invalidURL();
    HttpRequest request;
    request.url = url;
    request.timeout = m_timings.requestTimeout;
    const HttpResponse response = co_await perform(std::move(request), cancel);
    const QJsonValue reply = readJsonReply(response);
    if (!reply.isObject())
        throw PollinationsError::parseError(QStringLiteral("Invalid Ollama model list response"));
    const QJsonObject object = reply.toObject();

    std::optional<QStringList> found = objectNames(object.value(QLatin1String("models")));
    if (!found)
        found = objectNames(object.value(QLatin1String("tags")));
    if (!found)
        found = textNames(object.value(QLatin1String("models")));

    const QStringList names = uniqueSortedModelNames(found.value_or(QStringList{}));
    if (names.isEmpty())
        throw PollinationsError::parseError(QStringLiteral("No Ollama models found"));
    co_return names;
}

QStringList PollinationsService::uniqueSortedModelNames(const QStringList &found)
{
    QStringList names;
    QSet<QString> seen;
    seen.reserve(found.size());
    for (const QString &name : found) {
        QString trimmed = name.trimmed();
        if (trimmed.isEmpty() || seen.contains(trimmed))
            continue;
        seen.insert(trimmed);
        names.append(std::move(trimmed));
    }
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        return codePointLess(a, b);
    });
    return names;
}

} // namespace tessaryn
