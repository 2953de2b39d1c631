// The window-video request: a vision chat about a few frames of the recording.

#include "ai/TessarynAIService.h"

#include "ai/PollinationsError.h"
#include "ai/PollinationsModel.h"
#include "ai/PollinationsService.h"
#include "ai/SceneRouter.h"

#include <QUuid>

namespace tessaryn {

namespace {

constexpr int videoMaxTokens = 2000;
constexpr float videoTemperature = 0.7f;
// The hosted vision chat takes at most this many images in one request.
constexpr int nvidiaImageLimit = 4;

GenerationResult videoResult(const SceneCandidate &top, const QString &text)
{
    DecisionObject decision;
    decision.id = QUuid::createUuid();
    decision.sceneID = top.sceneID;
    decision.sceneConfidence = top.score;
    decision.intent = QStringLiteral("video");
    decision.intentConfidence = 0.7f;
    decision.needsScreenshot = false;
    decision.outputType = OutputType::text;
    decision.style = TessarynAIService::styleParameters(top.config.outputContract);
    decision.replacementStrategy.method = ReplacementStrategy::Method::deleteChars;
    decision.safety.containsSensitive = false;
    decision.safety.shareAllowed = top.config.allowShare;
    decision.result = ResultContent::text(text);
    GenerationResult result;
    result.text = text;
    result.decisionObject = decision;
    return result;
}

} // namespace

QList<QByteArray> TessarynAIService::framesForModel(const QList<QByteArray> &frames, int limit)
{
    const qsizetype n = frames.size();
    if (limit <= 0 || n <= limit)
        return frames;
    QList<QByteArray> picked;
    if (limit == 1) {
        picked.append(frames.last());
        return picked;
    }
    for (int i = 0; i < limit; ++i)
        picked.append(frames[(i * (n - 1) + (limit - 1) / 2) / (limit - 1)]);
    return picked;
}

QCoro::Task<GenerationResult> TessarynAIService::askVideoModel(QString question, QList<QByteArray> frames,
                                                               CapturedContext context,
                                                               std::optional<QString> languageStyle,
                                                               std::optional<QString> cloneSystemPrompt,
                                                               std::optional<QString> userVoice,
                                                               CancellationToken cancel)
{
    const QList<SceneCandidate> candidates = m_sceneRouter.route(context, 3);
    const SceneCandidate top = candidates.value(0);
    QString prompt = question;
    if (const auto block = contextBlock(context, question); block && !block->isEmpty())
        prompt = question + QStringLiteral("\n\n[Context]\n") + *block;
    const QString systemPrompt = buildSystemPrompt(top, std::nullopt, languageStyle, cloneSystemPrompt, userVoice);

    const QList<QByteArray> picked = framesForModel(frames, nvidiaImageLimit);
    QString text;
    std::exception_ptr failure;
    try {
        text = co_await m_pollinationsService.sendNvidiaChat(PollinationsModel::nvidiaNemotron, systemPrompt, prompt,
                                                             std::nullopt, picked, videoMaxTokens, true,
                                                             videoTemperature, cancel);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isGatewayCancellation(failure) || cancel.isCancelled())
            std::rethrow_exception(failure);
        std::optional<PollinationsError> error;
        try {
            std::rethrow_exception(failure);
        } catch (const PollinationsError &e) {
            error = e;
        } catch (...) {
        }
        std::exception_ptr fallbackFailure;
        try {
            text = co_await m_pollinationsService.generateVideoFallbackText(error, frames.last(), systemPrompt, prompt,
                                                                            videoMaxTokens, videoTemperature, cancel);
        } catch (...) {
            fallbackFailure = std::current_exception();
        }
        if (fallbackFailure) {
            if (isGatewayCancellation(fallbackFailure))
                std::rethrow_exception(fallbackFailure);
            throw ProcessingError::generationFailed(describeFailure(fallbackFailure));
        }
    }
    co_return videoResult(top, text);
}

} // namespace tessaryn
