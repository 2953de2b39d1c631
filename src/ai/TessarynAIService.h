#pragma once

#include "ai/GenerationResult.h"
#include "ai/ProcessingError.h"
#include "ai/SceneCandidate.h"
#include "model/CancellationToken.h"
#include "model/CapturedContext.h"
#include "model/DecisionObject.h"
#include "model/OutputContract.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace tessaryn {

class PollinationsService;
class SceneRouter;

// Turns one request into one answer: routes it to a scene, builds the prompts and takes the
// image road or the text road through the provider gateway. Holds no state of its own.
class TessarynAIService {
public:
    TessarynAIService(PollinationsService &pollinationsService, SceneRouter &sceneRouter);

    // Throws ProcessingError: emptyInput, or generationFailed with the provider's description.
    // A cancelled request ends at once with the gateway's cancellation error.
    QCoro::Task<GenerationResult> process(QString input, std::optional<CapturedContext> context,
                                          std::optional<QString> userStyle,
                                          std::optional<QString> languageStyle,
                                          std::optional<QString> cloneSystemPrompt,
                                          std::optional<QString> userVoice, bool enhanceImagePrompt,
                                          CancellationToken cancel = {});

    // The window-video road's request: the question (with the context's block) and a few of the
    // recording's frames to the hosted vision chat, routed like a text request; when that fails
    // for any reason but a cancellation, the gateway's fallback on the last frame. Throws
    // ProcessingError generationFailed when the fallback fails too; a cancellation ends at once
    // with the gateway's cancellation error.
    QCoro::Task<GenerationResult> askVideoModel(QString question, QList<QByteArray> frames,
                                                CapturedContext context,
                                                std::optional<QString> languageStyle,
                                                std::optional<QString> cloneSystemPrompt,
                                                std::optional<QString> userVoice,
                                                CancellationToken cancel = {});
    // The frames a vision request may carry, spread evenly over the recording with the first
    // and the last kept.
    static QList<QByteArray> framesForModel(const QList<QByteArray> &frames, int limit);

    // The gateway and the router.
    PollinationsService &pollinationsService() const { return m_pollinationsService; }
    SceneRouter &sceneRouter() const { return m_sceneRouter; }

    // Prompt builders, shared with the window-video road.
    static const QString personaPrompt;
    static StyleParameters styleParameters(const std::optional<OutputContract> &contract);
    static std::optional<QString> contextBlock(const std::optional<CapturedContext> &context,
                                               const QString &request);
    static QStringList outputContractLines(const OutputContract &contract);
    static QString buildSystemPrompt(const std::optional<SceneCandidate> &candidate,
                                     const std::optional<QString> &userStyle,
                                     const std::optional<QString> &languageStyle,
                                     const std::optional<QString> &cloneSystemPrompt,
                                     const std::optional<QString> &userVoice);

    // Agent-style tool calls in a reply: the image prompt of a call to an image generator.
    static std::optional<QString> imagePromptFromToolCall(const QString &reply);
    static std::optional<QString> promptFromToolInput(const std::optional<QJsonValue> &input);
    // The name is passed lowercased.
    static bool isImageToolName(const QString &name);

private:
    QCoro::Task<QByteArray> renderImage(QString prompt, CancellationToken cancel);

    PollinationsService &m_pollinationsService;
    SceneRouter &m_sceneRouter;
};

} // namespace tessaryn
