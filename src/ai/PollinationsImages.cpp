// Image generation: the Pollinations image GET, the GLM image fallback and the image download.
#include "ai/ImageWire.h"
#include "ai/PollinationsService.h"
#include "ai/ReplyJSON.h"
#include "model/GraphemeCount.h"
#include "model/ImageFormats.h"
#include "model/Log.h"

#include <QJsonDocument>
#include <QJsonArray>

namespace tessaryn {

namespace {

const QByteArray userAgent = QByteArrayLiteral("Tessaryn/1.0");

void logLine(const QString &text)
{
    Log::tagged("Pollinations", text);
}

// What an accepted image reply must be besides its status and type: an image that the writer
// can decode.
bool isImage(const QByteArray &bytes)
{
    return ImageFormats::readableFormat(bytes).has_value();
}

void requireImageBytes(const QByteArray &body)
{
    if (body.size() > ImageWire::maxImageBytes)
        throw PollinationsError::transportError(QStringLiteral("The image is larger than 32 MiB"));
    if (!isImage(body))
        throw PollinationsError::invalidImageData();
}

HttpRequest imageGet(const QUrl &url, std::optional<QString> key, std::chrono::milliseconds timeout)
{
    HttpRequest request;
    request.url = url;
    request.method = "GET";
    request.headers.append({"User-Agent", userAgent});
    request.bearerKey = std::move(key);
    request.timeout = timeout;
    request.maxBodyBytes = ImageWire::maxImageBytes;
    request.sameOriginRedirectsOnly = true;
    return request;
}

QCoro::Task<QByteArray> pollinationsImage(PollinationsService &service, QString prompt,
                                          CancellationToken cancel)
{
    QString model = rawValue(service.imageModel);
    if (service.pollinationsCustomEnabled && service.pollinationsImageModelOverride
        && !service.pollinationsImageModelOverride->isEmpty())
        model = *service.pollinationsImageModelOverride;

    const QString trimmed = prompt.trimmed();
    if (trimmed.isEmpty())
        throw PollinationsError::invalidPrompt();
    const auto address = ImageWire::imageRequestAddress(service.effectivePollinationsBaseURL(), trimmed, model);
    if (!address)
        throw PollinationsError::invalidPrompt();
    const QUrl url = QUrl::fromEncoded(address->toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw PollinationsError::invalidURL();

    // The address carries the user's words: log where it goes and how long the prompt is.
    logLine(QStringLiteral("Generating image: host %1, prompt of %2 characters")
                .arg(url.host())
                .arg(graphemeCount(trimmed)));
    const HttpResponse response = co_await service.perform(
        imageGet(url, service.effectivePollinationsApiKey(), service.timings().imageRequestTimeout), cancel);
    if (response.status != 200)
        throw PollinationsError::imageGenerationFailed(response.status);
    if (!response.mimeType.startsWith(QLatin1String("image/")))
        throw PollinationsError::invalidImageData();
    requireImageBytes(response.body);
    logLine(QStringLiteral("Image generated successfully: %1 bytes").arg(response.body.size()));
    co_return response.body;
}

std::optional<QString> firstStringOf(const QJsonObject &entry, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        if (auto value = trimmedStringValue(entry.value(QLatin1String(key))))
            return value;
    }
    return std::nullopt;
}

} // namespace

QCoro::Task<QByteArray> PollinationsService::generateImage(QString prompt, CancellationToken cancel)
{
    std::optional<PollinationsError> failure;
    try {
        QByteArray image = co_await pollinationsImage(*this, prompt, cancel);
        co_return image;
    } catch (const PollinationsError &error) {
        if (error.isCancellation())
            throw;
        failure = error;
    }
    logLine(QStringLiteral("Image generation failed with Pollinations: ") + failure->description());

    try {
        QByteArray image = co_await generateGLMImage(prompt, 1024, 1024, QStringLiteral("hd"), cancel);
        logLine(QStringLiteral("Image generated with GLM ") + glmImageModel);
        co_return image;
    } catch (const PollinationsError &error) {
        if (!error.isCancellation())
            logLine(QStringLiteral("GLM image generation failed: ") + error.description());
        throw;
    }
}

QCoro::Task<QByteArray> PollinationsService::generateGLMImage(QString prompt, int width, int height,
                                                              QString quality, CancellationToken cancel)
{
    if (!glmApiKey || glmApiKey->isEmpty())
        throw PollinationsError::apiError(401, QStringLiteral("GLM API key not configured"));

    QJsonObject body{{QStringLiteral("model"), glmImageModel},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("size"), QStringLiteral("%1x%2").arg(width).arg(height)}};
    const QString trimmedQuality = quality.trimmed();
    if (!trimmedQuality.isEmpty())
        body.insert(QStringLiteral("quality"), trimmedQuality);

    HttpRequest request = jsonPost(QUrl(glmBaseURL + glmImageGenerationsPath), body, glmApiKey);
    request.maxBodyBytes = ImageWire::maxInlineImageReplyBytes;
    const HttpResponse response = co_await perform(std::move(request), cancel);
    const QJsonValue reply = readJsonReply(response);
    if (!reply.isObject())
        throw PollinationsError::parseError(QStringLiteral("Invalid GLM image response format"));
    const auto entry = findGLMImagePayload(reply.toObject());
    if (!entry)
        throw PollinationsError::parseError(QStringLiteral("No GLM image payload found"));
    co_return co_await decodeGLMImagePayload(*entry, cancel);
}

std::optional<QJsonObject> PollinationsService::findGLMImagePayload(const QJsonObject &reply)
{
    return ImageWire::findGLMImagePayload(reply);
}

QCoro::Task<QByteArray> PollinationsService::decodeGLMImagePayload(QJsonObject entry, CancellationToken cancel)
{
    if (auto inline_ = firstStringOf(entry, {"b64_json", "base64", "image", "image_base64"})) {
        const auto bytes = ImageWire::decodeInlineBase64(*inline_);
        if (bytes && bytes->size() <= ImageWire::maxImageBytes && isImage(*bytes))
            co_return *bytes;
    }

    std::optional<QString> address = firstStringOf(entry, {"url", "image_url"});
    if (!address) {
        const QJsonValue list = entry.value(QLatin1String("url_list"));
        if (list.isArray() && !list.toArray().isEmpty())
            address = trimmedStringValue(list.toArray().first());
    }
    const auto missing = [] {
        return PollinationsError::parseError(QStringLiteral("GLM image payload missing image data"));
    };
    if (!address)
        throw missing();

    // A data address carries the picture itself; it is read, never fetched.
    if (address->startsWith(QLatin1String("data:"), Qt::CaseInsensitive)) {
        const auto bytes = ImageWire::decodeInlineBase64(*address);
        if (!bytes)
            throw missing();
        requireImageBytes(*bytes);
        co_return *bytes;
    }
    const QUrl url(*address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw missing();
    co_return co_await downloadImage(url, cancel);
}

QCoro::Task<QByteArray> PollinationsService::downloadImage(QUrl url, CancellationToken cancel)
{
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        throw PollinationsError::invalidURL();

    ImageWire::DownloadKeys keys;
    keys.glmBaseURL = glmBaseURL;
    keys.defaultPollinationsBaseURL = defaultPollinationsBaseURL;
    keys.effectivePollinationsHost = effectivePollinationsHost();
    keys.glmApiKey = glmApiKey;
    keys.pollinationsApiKey = effectivePollinationsApiKey();

    const HttpResponse response = co_await withTimeout(
        timings().raceTimeout, imageGet(url, ImageWire::downloadKey(url, keys), timings().requestTimeout), cancel);
    if (response.status != 200)
        throw PollinationsError::imageGenerationFailed(response.status);
    if (!response.mimeType.isEmpty() && !response.mimeType.startsWith(QLatin1String("image/")))
        throw PollinationsError::invalidImageData();
    requireImageBytes(response.body);
    co_return response.body;
}

} // namespace tessaryn
