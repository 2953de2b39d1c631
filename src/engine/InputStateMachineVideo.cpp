// Window video: the first press records the frontmost window, the second asks a vision model
// about the recording (with the question typed meanwhile) and writes the answer.

#include "engine/InputStateMachine.h"

#include "ai/PollinationsError.h"
#include "ai/PollinationsModel.h"
#include "ai/PollinationsService.h"
#include "ai/ProcessingError.h"
#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"
#include "engine/ContextCapturer.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "engine/WindowVideoRecorder.h"
#include "model/GraphemeCount.h"
#include "model/HistoryEntry.h"
#include "model/HistoryManager.h"
#include "platform/Accessibility.h"

#include <QDateTime>
#include <QPointer>

namespace tessaryn {

namespace {

constexpr int videoHoldMs = 2000;
constexpr int videoMaxTokens = 2000;
constexpr float videoTemperature = 0.7f;
// The hosted vision chat takes at most this many images in one request.
constexpr int nvidiaImageLimit = 4;


bool isPollinationsCancel(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PollinationsError &e) {
        return e.isCancellation();
    } catch (...) {
    }
    return false;
}

} // namespace

QList<QByteArray> InputStateMachine::framesForModel(const QList<QByteArray> &frames, int limit)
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

void InputStateMachine::startVideoRecording()
{
    if (!m_state.admitsStart() || !canStartInteraction())
        return;
    if (!m_contextCapturer.canCaptureScreen()) {
        const QString message = QStringLiteral("Screen recording permission required");
        setLogicalState(InputState::error(message), m_trigger);
        post([this, message] {
            writeLastError(message);
            writeCurrentState(InputState::error(message));
        });
        return;
    }
    m_initialTextSnapshot.reset();
    const int serial = ++m_startSerial;
    setLogicalState(InputState::recordingVideo(), InputTrigger::video);
    ++m_pendingBegins;
    auto snapshot = m_contextCapturer.fetchFocusedTextSnapshotBlocking();
    --m_pendingBegins;
    if (serial != m_startSerial)
        return; // cancelled while the snapshot was read
    m_initialTextSnapshot = std::move(snapshot);
    [](QPointer<InputStateMachine> self, WindowVideoRecorder *recorder) -> QCoro::Task<> {
        if (self)
            co_await recorder->startCapture();
    }(this, &m_videoRecorder);
    postBeginListening(InputState::recordingVideo(), InputTrigger::video);
}

void InputStateMachine::stopVideoRecording()
{
    if (!m_state.is(InputState::Kind::recordingVideo) || m_trigger != InputTrigger::video)
        return;
    setLogicalState(InputState::processing(), InputTrigger::video);
    postBeginProcessing();
    startProcessingTask([self = QPointer(this)](QUuid id, CancellationToken token) -> QCoro::Task<> {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return self->runVideoStop(id, token);
    });
}

QCoro::Task<> InputStateMachine::runVideoStop(QUuid taskID, CancellationToken token)
{
    QPointer<InputStateMachine> self(this);
    QList<QByteArray> frames = co_await m_videoRecorder.stopCapture();
    if (!self)
        co_return;
    co_await processVideoInput(QString(), std::move(frames), taskID, token);
}

QCoro::Task<> InputStateMachine::processVideoInput(QString fallbackQuestion, QList<QByteArray> frames,
                                                   QUuid taskID, CancellationToken token)
{
    QPointer<InputStateMachine> self(this);
    if (!isCurrentTask(taskID, token) || !canStartInteraction())
        co_return;
    const std::optional<AccessibilityTextSnapshot> initial = m_initialTextSnapshot;
    std::optional<AccessibilityTextSnapshot> final;
    if (m_accessibility.isTrusted())
        final = co_await m_contextCapturer.fetchFocusedTextSnapshot();
    if (!self || !isCurrentTask(taskID, token))
        co_return;
    m_initialTextSnapshot.reset();

    // Only what was typed during the recording is the question: a field's earlier text or its
    // selection never is.
    std::optional<QString> typed;
    if (initial && final)
        typed = insertedBetween(*initial, *final);
    if (!typed || typed->isEmpty())
        typed = fallbackQuestion;
    QString question = typed->trimmed();
    if (question.isEmpty())
        question = QStringLiteral("Describe the video.");
    const qsizetype typedCount = graphemeCount(*typed);

    CapturedContext context;
    std::pair<GenerationResult, int> answer;
    std::exception_ptr failure;
    try {
        if (frames.isEmpty())
            throw ProcessingError::generationFailed(QStringLiteral("No video frames captured"));
        context = co_await m_contextCapturer.captureContext(question, false);
        if (!self || !isCurrentTask(taskID, token))
            co_return;
        answer = co_await withRetry(taskID, token, 3, 350000000, [&]() -> QCoro::Task<GenerationResult> {
            return askVideoModel(question, frames, context, token);
        });
        if (!self || !isCurrentTask(taskID, token))
            co_return;
        ReplacementStrategy strategy;
        if (context.selection && !context.selection->isEmpty()) {
            strategy.method = ReplacementStrategy::Method::replaceSelection;
        } else {
            strategy.method = ReplacementStrategy::Method::deleteChars;
            strategy.deleteCharCount = int64_t(typedCount);
        }
        if (answer.first.text)
            co_await m_outputWriter.write(*answer.first.text, strategy, typedCount, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (roadStops(self, failure, taskID, token, QStringLiteral("Error processing video input: ")))
        co_return;

    const GenerationResult &result = answer.first;
    HistoryEntry entry = answeredEntry(result, context, question, answer.second);
    if (result.text)
        entry.outputText = *result.text;
    m_historyManager.addEntry(entry);

    co_await completeAndHold(taskID, videoHoldMs, token);
}

QCoro::Task<GenerationResult> InputStateMachine::askVideoModel(QString question, QList<QByteArray> frames,
                                                               CapturedContext context, CancellationToken token)
{
    const QList<SceneCandidate> candidates = m_aiService.sceneRouter().route(context, 3);
    const SceneCandidate top = candidates.value(0);
    const StyleParameters style = TessarynAIService::styleParameters(top.config.outputContract);
    QString prompt = question;
    if (const auto block = TessarynAIService::contextBlock(context, question); block && !block->isEmpty())
        prompt = question + QStringLiteral("\n\n[Context]\n") + *block;
    const QString systemPrompt = TessarynAIService::buildSystemPrompt(
        top, std::nullopt, profileLanguageStyle(), profileSystemPrompt(), adaptivePromptIfEnabled());

    PollinationsService &service = m_aiService.pollinationsService();
    QString text;
    std::exception_ptr failure;
    try {
        text = co_await service.sendNvidiaChat(PollinationsModel::nvidiaNemotron, systemPrompt, prompt,
                                               std::nullopt, framesForModel(frames, nvidiaImageLimit),
                                               videoMaxTokens, true, videoTemperature, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (isPollinationsCancel(failure) || token.isCancelled())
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
            text = co_await service.generateVideoFallbackText(error, frames.last(), systemPrompt, prompt,
                                                              videoMaxTokens, videoTemperature, token);
        } catch (...) {
            fallbackFailure = std::current_exception();
        }
        if (fallbackFailure) {
            if (isPollinationsCancel(fallbackFailure))
                std::rethrow_exception(fallbackFailure);
            throw ProcessingError::generationFailed(describeError(fallbackFailure));
        }
    }

    DecisionObject decision;
    decision.id = QUuid::createUuid();
    decision.sceneID = top.sceneID;
    decision.sceneConfidence = top.score;
    decision.intent = QStringLiteral("video");
    decision.intentConfidence = 0.7f;
    decision.needsScreenshot = false;
    decision.outputType = OutputType::text;
    decision.style = style;
    decision.replacementStrategy.method = ReplacementStrategy::Method::deleteChars;
    decision.safety.containsSensitive = false;
    decision.safety.shareAllowed = top.config.allowShare;
    decision.result = ResultContent::text(text);
    GenerationResult result;
    result.text = text;
    result.decisionObject = decision;
    co_return result;
}

} // namespace tessaryn
