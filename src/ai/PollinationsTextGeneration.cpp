// Text generation with its fallback order, and the window-video fallback.
#include "ai/PollinationsService.h"

#include "model/Log.h"

namespace tessaryn {

namespace {

void logLine(const QString &text)
{
    Log::tagged("Pollinations", text);
}

QString providerOf(PollinationsModel model)
{
    if (isGLMModel(model))
        return QStringLiteral("GLM");
    if (model == PollinationsModel::nvidiaNemotron)
        return QStringLiteral("NVIDIA");
    return QStringLiteral("Pollinations");
}

// The attempts of one generateText call that failed, for the lines printed when all of them
// did: the final error alone names only the last provider's reason.
struct FailedAttempts {
    QStringList lines;

    void add(const QString &provider, const QString &model, const PollinationsError &error)
    {
        lines.append(provider + QStringLiteral(" (") + model + QStringLiteral("): ") + error.debugText());
    }

    [[noreturn]] void fail(const PollinationsError &final) const
    {
        for (qsizetype i = 0; i < lines.size(); ++i)
            logLine(QStringLiteral("Attempt %1 of %2 failed: ").arg(i + 1).arg(lines.size()) + lines[i]);
        throw final;
    }
};

} // namespace

QCoro::Task<QString> PollinationsService::attemptModel(PollinationsModel model, QString systemPrompt,
                                                       QString prompt,
                                                       std::optional<QByteArray> image,
                                                       int maxTokens, float temperature,
                                                       CancellationToken cancel)
{
    if (isGLMModel(model))
        co_return co_await sendGLMChat(model, systemPrompt, prompt, image, maxTokens, temperature,
                                       false, cancel);
    if (model == PollinationsModel::nvidiaNemotron)
        co_return co_await sendNvidiaChat(model, systemPrompt, prompt, image, std::nullopt,
                                          maxTokens, false, temperature, cancel);
    const bool includeImage = model == PollinationsModel::openai || model == PollinationsModel::gemini;
    co_return co_await sendPollinationsChat(rawValue(model), includeImage, systemPrompt, prompt,
                                            image, maxTokens, false, temperature, cancel);
}

QCoro::Task<QString> PollinationsService::generateText(QString systemPrompt, QString prompt,
                                                       std::optional<QByteArray> image,
                                                       int maxTokens, float temperature,
                                                       CancellationToken cancel)
{
    if (ollamaEnabled && image)
        co_return co_await generateWithOllama(systemPrompt, prompt, *image, cancel);

    FailedAttempts failed;

    if (pollinationsCustomEnabled && pollinationsVisionModelOverride
        && !pollinationsVisionModelOverride->isEmpty()) {
        const QString model = *pollinationsVisionModelOverride;
        std::optional<PollinationsError> failure;
        try {
            QString text = co_await sendPollinationsChat(model, image.has_value(), systemPrompt,
                                                         prompt, image, maxTokens, false,
                                                         temperature, cancel);
            logLine(QStringLiteral("Text generated with custom model ") + model);
            co_return text;
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            failure = error;
        }
        logLine(QStringLiteral("Custom Pollinations model failed: ") + failure->debugText());
        failed.add(QStringLiteral("Pollinations"), model, *failure);
    }

    const QList<PollinationsModel> models =
        visionCapableModels(image ? visionModels : textModels, image);
    std::optional<PollinationsError> lastError;
    for (PollinationsModel model : models) {
        try {
            QString text = co_await attemptModel(model, systemPrompt, prompt, image, maxTokens,
                                                 temperature, cancel);
            logLine(QStringLiteral("Text generated with ") + displayName(model));
            co_return text;
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            lastError = error;
        }
        const PollinationsError &error = *lastError;
        failed.add(providerOf(model), displayName(model), error);
        if (error.kind() == PollinationsError::Kind::apiError && error.status() == 400
            && error.text().contains(QLatin1String("1210")) && isGLMModel(model)) {
            logLine(image ? QStringLiteral("GLM error 1210 with image input. Skipping model.")
                          : QStringLiteral("GLM error 1210. Skipping model."));
        } else if (error.kind() == PollinationsError::Kind::apiError) {
            logLine(QStringLiteral("Text generation failed with ") + displayName(model)
                    + QStringLiteral(": ") + error.text());
        } else if (error.kind() == PollinationsError::Kind::unsupportedImageInput) {
            logLine(error.text() + QStringLiteral(". Skipping model."));
        } else {
            logLine(QStringLiteral("Text generation failed with ") + displayName(model)
                    + QStringLiteral(": ") + error.debugText());
        }
    }
    if (!image) {
        if (lastError)
            failed.fail(*lastError);
        failed.fail(PollinationsError::allModelsFailed());
    }

    logLine(QStringLiteral("All vision models failed. Retrying without image."));
    if (textModels.isEmpty()) {
        if (lastError)
            failed.fail(*lastError);
        failed.fail(PollinationsError::allModelsFailed());
    }
    for (PollinationsModel model : textModels) {
        try {
            QString text = co_await attemptModel(model, systemPrompt, prompt, std::nullopt,
                                                 maxTokens, temperature, cancel);
            logLine(QStringLiteral("Text generated with ") + displayName(model)
                    + QStringLiteral(" (no image)"));
            co_return text;
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            lastError = error;
        }
        logLine(QStringLiteral("Text generation failed with ") + displayName(model)
                + QStringLiteral(" (no image): ") + lastError->debugText());
        failed.add(providerOf(model), displayName(model) + QStringLiteral(", no image"), *lastError);
    }
    failed.fail(*lastError);
}

QCoro::Task<QString> PollinationsService::generateVideoFallbackText(
    std::optional<PollinationsError> error, QByteArray image, QString systemPrompt, QString prompt,
    int maxTokens, float temperature, CancellationToken cancel)
{
    QList<PollinationsModel> models = visionModels;
    models.removeAll(PollinationsModel::nvidiaNemotron);
    models = visionCapableModels(models, image);
    for (PollinationsModel model : models) {
        std::optional<PollinationsError> failure;
        try {
            QString text = co_await attemptModel(model, systemPrompt, prompt, image, maxTokens,
                                                 temperature, cancel);
            logLine(QStringLiteral("Video fallback text generated with ") + displayName(model));
            co_return text;
        } catch (const PollinationsError &attemptError) {
            if (attemptError.isCancellation())
                throw;
            failure = attemptError;
        }
        logLine(QStringLiteral("Video fallback failed with ") + displayName(model)
                + QStringLiteral(": ") + failure->debugText());
    }
    if (error)
        throw *error;
    throw PollinationsError::allModelsFailed();
}

} // namespace tessaryn
