#include "ai/TessarynAIService.h"

#include "ai/ImageRequestText.h"
#include "ai/PollinationsService.h"
#include "ai/SceneRouter.h"
#include "model/Log.h"

namespace tessaryn {

namespace {

constexpr int maxReplyTokens = 2000;
constexpr float replyTemperature = 0.7f;

enum class Road { image, text, tool };

DecisionObject decisionFor(Road road, const std::optional<SceneCandidate> &top,
                           const std::optional<CapturedContext> &context, const StyleParameters &style,
                           ResultContent result)
{
    DecisionObject d;
    d.id = QUuid::createUuid();
    d.sceneID = top ? top->sceneID
                    : (road == Road::text ? QStringLiteral("general_text") : QStringLiteral("image_generation"));
    d.sceneConfidence = top ? top->score : 0.5f;
    d.intent = road == Road::text ? QStringLiteral("reply") : QStringLiteral("image");
    d.intentConfidence = road == Road::image ? 0.7f : 0.6f;
    d.needsScreenshot = context && context->screenshotData.has_value();
    d.outputType = road == Road::text ? OutputType::text : OutputType::image;
    d.style = style;
    d.replacementStrategy.method = ReplacementStrategy::Method::deleteChars;
    d.safety.containsSensitive = false;
    d.safety.shareAllowed = top && top->config.allowShare;
    d.result = std::move(result);
    return d;
}

ResultContent imageResult(const QString &prompt)
{
    ImageSpec spec;
    spec.prompt = prompt;
    spec.size = ImageSize::medium;
    return ResultContent::image(spec);
}

} // namespace

TessarynAIService::TessarynAIService(PollinationsService &pollinationsService, SceneRouter &sceneRouter)
    : m_pollinationsService(pollinationsService), m_sceneRouter(sceneRouter)
{
}

QCoro::Task<QByteArray> TessarynAIService::renderImage(QString prompt, CancellationToken cancel)
{
    try {
        QByteArray image = co_await m_pollinationsService.generateImage(prompt, cancel);
        co_return image;
    } catch (const PollinationsError &error) {
        if (error.isCancellation())
            throw;
        throw ProcessingError::generationFailed(error.description());
    }
}

QCoro::Task<GenerationResult> TessarynAIService::process(QString input, std::optional<CapturedContext> context,
                                                         std::optional<QString> userStyle,
                                                         std::optional<QString> languageStyle,
                                                         std::optional<QString> cloneSystemPrompt,
                                                         std::optional<QString> userVoice,
                                                         bool enhanceImagePrompt, CancellationToken cancel)
{
    const QString request = input.trimmed();
    if (request.isEmpty())
        throw ProcessingError::emptyInput();

    const QList<SceneCandidate> candidates = context ? m_sceneRouter.route(*context, 3) : QList<SceneCandidate>();
    const std::optional<SceneCandidate> top =
        candidates.isEmpty() ? std::nullopt : std::optional<SceneCandidate>(candidates.first());
    const StyleParameters style =
        styleParameters(top ? std::optional<OutputContract>(top->config.outputContract) : std::nullopt);

    if (ImageRequestText::isImageRequest(request)) {
        Log::tagged("AIService", QStringLiteral("Detected image intent"));
        QString imagePrompt;
        if (enhanceImagePrompt) {
            QString enhanced = (co_await m_pollinationsService.enhanceImagePrompt(request, true, cancel)).trimmed();
            if (enhanced.isEmpty())
                enhanced = request;
            imagePrompt = ImageRequestText::applySafetySuffix(enhanced);
        } else {
            imagePrompt = ImageRequestText::cleanImagePrompt(request).trimmed();
            if (imagePrompt.isEmpty())
                imagePrompt = request;
        }
        QByteArray image = co_await renderImage(imagePrompt, cancel);
        co_return GenerationResult{std::nullopt, std::move(image),
                                   decisionFor(Road::image, top, context, style, imageResult(imagePrompt))};
    }

    Log::tagged("AIService", QStringLiteral("Detected text/vision intent"));
    const std::optional<QByteArray> screenshot = context ? context->screenshotData : std::nullopt;
    const std::optional<QString> block = contextBlock(context, request);
    const QString message =
        block && !block->isEmpty() ? request + QStringLiteral("\n\n[Context]\n") + *block : request;
    const QString systemPrompt = buildSystemPrompt(top, userStyle, languageStyle, cloneSystemPrompt, userVoice);

    QString reply;
    try {
        reply = co_await m_pollinationsService.generateText(systemPrompt, message, screenshot, maxReplyTokens,
                                                            replyTemperature, cancel);
    } catch (const PollinationsError &error) {
        if (error.isCancellation())
            throw;
        throw ProcessingError::generationFailed(error.description());
    }

    const std::optional<QString> toolPrompt = imagePromptFromToolCall(reply);
    if (!toolPrompt) {
        co_return GenerationResult{reply, std::nullopt,
                                   decisionFor(Road::text, top, context, style, ResultContent::text(reply))};
    }
    QByteArray image = co_await renderImage(*toolPrompt, cancel);
    co_return GenerationResult{std::nullopt, std::move(image),
                               decisionFor(Road::tool, top, context, style, imageResult(*toolPrompt))};
}

} // namespace tessaryn
