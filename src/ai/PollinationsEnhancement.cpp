// Image prompt enhancement: a structured prompt template from a text model, flattened to one
// line, else a short optimised prompt, else the request itself.
#include "ai/PollinationsService.h"
#include "ai/PromptTemplate.h"
#include "ai/ReplyJSON.h"
#include "model/Log.h"

#include <QJsonDocument>

namespace tessaryn {

namespace {

void logLine(const QString &text)
{
    Log::tagged("Pollinations", text);
}

} // namespace

QList<PollinationsModel> PollinationsService::promptEnhancementModels() const
{
    if (allowGLMFallbackForPromptEnhancement)
        return textModels;
    QList<PollinationsModel> models;
    for (PollinationsModel model : textModels) {
        if (!isGLMModel(model))
            models.append(model);
    }
    return models.isEmpty() ? textModels : models;
}

QCoro::Task<QString> PollinationsService::sendEnhancementChat(PollinationsModel model, QString systemPrompt,
                                                              QString prompt, int maxTokens, float temperature,
                                                              bool jsonMode, CancellationToken cancel)
{
    if (isGLMModel(model))
        co_return co_await sendGLMChat(model, systemPrompt, prompt, std::nullopt, maxTokens, temperature,
                                       jsonMode, cancel);
    if (model == PollinationsModel::nvidiaNemotron)
        co_return co_await sendNvidiaChat(model, systemPrompt, prompt, std::nullopt, std::nullopt, maxTokens,
                                          false, temperature, cancel);
    co_return co_await sendPollinationsChat(rawValue(model), false, systemPrompt, prompt, std::nullopt,
                                            maxTokens, jsonMode, temperature, cancel);
}

QCoro::Task<std::optional<QString>> PollinationsService::generatePromptTemplate(QString prompt, bool safe,
                                                                                 CancellationToken cancel)
{
    const QString systemPrompt = PromptTemplate::architectSystemPrompt(safe);
    for (PollinationsModel model : promptEnhancementModels()) {
        const QString name = displayName(model);
        QString reply;
        try {
            reply = co_await sendEnhancementChat(model, systemPrompt, prompt, 800, 0.6f, true, cancel);
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            logLine(QStringLiteral("Prompt template generation failed with ") + name + QStringLiteral(": ")
                    + error.description());
            continue;
        }
        if (const auto object = parseJSONObject(reply)) {
            logLine(QStringLiteral("Prompt template generated with ") + name);
            co_return QString::fromUtf8(QJsonDocument(*object).toJson(QJsonDocument::Compact));
        }
        const QString trimmed = reply.trimmed();
        if (trimmed.startsWith(u'{') && trimmed.endsWith(u'}')) {
            logLine(QStringLiteral("Prompt template returned raw JSON with ") + name);
            co_return trimmed;
        }
        logLine(QStringLiteral("Prompt template returned empty or invalid JSON with ") + name);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PollinationsService::optimizeImagePrompt(QString prompt, bool safe,
                                                                              CancellationToken cancel)
{
    const QString systemPrompt = PromptTemplate::optimizerSystemPrompt(safe);
    for (PollinationsModel model : promptEnhancementModels()) {
        const QString name = displayName(model);
        QString reply;
        try {
            reply = co_await sendEnhancementChat(model, systemPrompt, prompt, 200, 0.7f, false, cancel);
        } catch (const PollinationsError &error) {
            if (error.isCancellation())
                throw;
            logLine(QStringLiteral("Prompt optimization failed with ") + name + QStringLiteral(": ")
                    + error.description());
            continue;
        }
        const QString trimmed = reply.trimmed();
        if (trimmed.isEmpty()) {
            logLine(QStringLiteral("Prompt optimization returned empty with ") + name);
            continue;
        }
        logLine(QStringLiteral("Prompt optimized with ") + name);
        co_return trimmed;
    }
    co_return std::nullopt;
}

QCoro::Task<QString> PollinationsService::enhanceImagePrompt(QString prompt, bool safe, CancellationToken cancel)
{
    const QString t = prompt.trimmed();
    if (t.isEmpty())
        co_return prompt;

    if (const auto templateText = co_await generatePromptTemplate(t, safe, cancel)) {
        if (const auto object = parseJSONObject(*templateText);
            object && PromptTemplate::hasTemplateSections(*object)) {
            if (auto line = PromptTemplate::flattenPromptTemplate(*object))
                co_return *line;
        }
        co_return *templateText;
    }
    const auto optimized = co_await optimizeImagePrompt(t, safe, cancel);
    co_return optimized.value_or(t);
}

} // namespace tessaryn
