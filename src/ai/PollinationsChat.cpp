// The chat requests of the Pollinations, NVIDIA and GLM services.
#include "ai/PollinationsService.h"

#include <QJsonArray>

namespace tessaryn {

namespace {

QJsonObject message(const char *role, const QJsonValue &content)
{
    return QJsonObject{{QStringLiteral("role"), QLatin1String(role)},
                       {QStringLiteral("content"), content}};
}

QJsonObject textPart(const QString &text)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                       {QStringLiteral("text"), text}};
}

QJsonObject imagePart(const QByteArray &jpeg, bool withDetail)
{
    QJsonObject inner{{QStringLiteral("url"), PollinationsService::imageDataURL(jpeg)}};
    if (withDetail)
        inner.insert(QStringLiteral("detail"), QStringLiteral("auto"));
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("image_url")},
                       {QStringLiteral("image_url"), inner}};
}

QUrl readableURL(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw PollinationsError::invalidURL();
    return url;
}

// A reply text the caller can use: a text that is not blank.
QString answerText(const std::optional<QString> &content, const QString &failure)
{
    if (!content || content->trimmed().isEmpty())
        throw PollinationsError::parseError(failure);
    return *content;
}

std::optional<QString> plainText(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

} // namespace

QCoro::Task<QString> PollinationsService::sendPollinationsChat(
    QString model, bool includeImage, QString systemPrompt, QString prompt,
    std::optional<QByteArray> image, int maxTokens, bool jsonMode, float temperature,
    CancellationToken cancel)
{
    const QUrl url = readableURL(effectivePollinationsBaseURL() + genChatCompletionsPath);

    QJsonValue userContent = prompt;
    if (image && includeImage)
        userContent = QJsonArray{textPart(prompt), imagePart(*image, true)};
    QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("messages"),
         QJsonArray{message("system", systemPrompt), message("user", userContent)}},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("temperature"), wireTemperature(temperature)},
    };
    if (jsonMode)
        body.insert(QStringLiteral("response_format"),
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("json_object")}});

    const HttpResponse response = co_await withTimeout(
        m_timings.raceTimeout, jsonPost(url, body, effectivePollinationsApiKey()), cancel);
    const QString failure = QStringLiteral("Invalid response format");
    co_return answerText(plainText(chatMessageContent(readJsonReply(response), failure)), failure);
}

QCoro::Task<QString> PollinationsService::sendNvidiaChat(
    PollinationsModel model, QString systemPrompt, QString prompt, std::optional<QByteArray> image,
    std::optional<QList<QByteArray>> images, int maxTokens, bool forceNoThink, float temperature,
    CancellationToken cancel)
{
    const std::optional<QString> key = effectiveNvidiaApiKey();
    if (!key)
        throw PollinationsError::apiError(401, QStringLiteral("NVIDIA API key not configured"));
    const QUrl url = readableURL(nvidiaChatCompletionsURL);

    QString userText = prompt.trimmed();
    if (userText.isEmpty())
        userText = QStringLiteral("Describe the visual content.");
    QList<QByteArray> toSend;
    if (images)
        toSend = *images;
    else if (image)
        toSend = {*image};

    const bool visionModel = model == PollinationsModel::openai || model == PollinationsModel::gemini
        || model == PollinationsModel::nvidiaNemotron || model == PollinationsModel::glmVision
        || model == PollinationsModel::glmVisionFlash;
    QJsonValue userContent = userText;
    if (!toSend.isEmpty() && visionModel) {
        QJsonArray parts{textPart(userText)};
        for (const QByteArray &jpeg : toSend)
            parts.append(imagePart(jpeg, false));
        userContent = parts;
    }
    QJsonObject body{
        {QStringLiteral("model"), rawValue(model)},
        {QStringLiteral("messages"),
         QJsonArray{message("system", applyThinkDirective(systemPrompt, forceNoThink)),
                    message("user", userContent)}},
        {QStringLiteral("stream"), false},
        {QStringLiteral("temperature"), wireTemperature(temperature)},
        {QStringLiteral("top_p"), 1},
    };
    if (maxTokens >= 1)
        body.insert(QStringLiteral("max_tokens"), maxTokens);

    HttpRequest request = jsonPost(url, body, key);
    request.headers.append(qMakePair(QByteArray("Accept"), QByteArray("application/json")));
    const HttpResponse response = co_await perform(std::move(request), cancel);
    const QString failure = QStringLiteral("Invalid NVIDIA response format");
    co_return answerText(plainText(chatMessageContent(readJsonReply(response), failure)), failure);
}

QCoro::Task<QString> PollinationsService::sendGLMChat(PollinationsModel model, QString systemPrompt,
                                                      QString prompt,
                                                      std::optional<QByteArray> image,
                                                      int maxTokens, float temperature,
                                                      bool jsonMode, CancellationToken cancel)
{
    if (!glmApiKey || glmApiKey->isEmpty())
        throw PollinationsError::apiError(401, QStringLiteral("GLM API key not configured"));
    const QUrl url = readableURL(glmBaseURL + QStringLiteral("/chat/completions"));

    QJsonArray messages;
    if (!systemPrompt.isEmpty())
        messages.append(message("system", systemPrompt));
    QJsonValue userContent = prompt;
    if (image) {
        if (model == PollinationsModel::glmVision) {
            userContent = QJsonArray{imagePart(*image, false), textPart(prompt)};
        } else if (model == PollinationsModel::openai || model == PollinationsModel::gemini
                   || model == PollinationsModel::nvidiaNemotron
                   || model == PollinationsModel::glmVisionFlash) {
            throw PollinationsError::unsupportedImageInput(
                QStringLiteral("GLM model ") + rawValue(model)
                + QStringLiteral(" does not support base64 image input"));
        }
    }
    messages.append(message("user", userContent));

    const bool jsonObject = jsonMode && model != PollinationsModel::glmVision
        && model != PollinationsModel::glmVisionFlash;
    const QJsonObject body{
        {QStringLiteral("model"), rawValue(model)},
        {QStringLiteral("messages"), messages},
        {QStringLiteral("stream"), false},
        {QStringLiteral("temperature"), wireTemperature(temperature)},
        {QStringLiteral("top_p"), 0.95},
        {QStringLiteral("do_sample"), true},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("tool_stream"), false},
        {QStringLiteral("response_format"),
         QJsonObject{{QStringLiteral("type"),
                      jsonObject ? QStringLiteral("json_object") : QStringLiteral("text")}}},
        {QStringLiteral("thinking"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("enabled")},
                     {QStringLiteral("clear_thinking"), true}}},
    };

    const HttpResponse response =
        co_await withTimeout(m_timings.raceTimeout, jsonPost(url, body, glmApiKey), cancel);
    const QString failure = QStringLiteral("Invalid GLM response format");
    co_return answerText(extractMessageText(chatMessageContent(readJsonReply(response), failure)),
                         failure);
}

QString PollinationsService::applyThinkDirective(const QString &systemPrompt, bool forceNoThink) const
{
    static const QString noThink = QStringLiteral("/no_think");
    static const QString think = QStringLiteral("/think");
    const QString t = systemPrompt.trimmed();
    const QString lower = t.toLower();
    const qsizetype directiveLength = lower.startsWith(noThink) ? noThink.size()
        : lower.startsWith(think)                               ? think.size()
                                                                : 0;
    if (!forceNoThink) {
        if (directiveLength > 0)
            return t;
        const QString &directive = nvidiaThinkEnabled ? think : noThink;
        return t.isEmpty() ? directive : directive + QLatin1Char('\n') + t;
    }
    const QString bodyText = directiveLength > 0 ? t.mid(directiveLength).trimmed() : t;
    return bodyText.isEmpty() ? noThink : noThink + QLatin1Char('\n') + bodyText;
}

std::optional<QString> PollinationsService::extractMessageText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isArray())
        return std::nullopt;
    QStringList collected;
    bool any = false;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        if (object.value(QLatin1String("text")).isString()) {
            collected.append(object.value(QLatin1String("text")).toString());
            any = true;
        } else if (object.value(QLatin1String("content")).isString()) {
            collected.append(object.value(QLatin1String("content")).toString());
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    return collected.join(QString());
}

} // namespace tessaryn
