// Window video: the first press records the frontmost window, the second asks a vision model
// about the recording (with the question typed meanwhile) and writes the answer.

#include "engine/InputStateMachine.h"

#include "ai/ProcessingError.h"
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

constexpr std::chrono::milliseconds videoHold{2000};

} // namespace

QList<QByteArray> InputStateMachine::framesForModel(const QList<QByteArray> &frames, int limit)
{
    return TessarynAIService::framesForModel(frames, limit);
}

void InputStateMachine::startVideoRecording()
{
    // The question is what is typed during the recording: the field is compared with its start.
    const StartRule rule{true, StartRule::Snapshot::read, false};
    const auto refusal = [this]() -> std::optional<QString> {
        if (m_contextCapturer.canCaptureScreen())
            return std::nullopt;
        return QStringLiteral("Screen recording permission required");
    };
    if (!acceptStart(InputState::recordingVideo(), InputTrigger::video, rule, refusal))
        return;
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
    launch(&InputStateMachine::runVideoStop);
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
        answer = co_await withRetry(taskID, token, aiRetry, [&]() -> QCoro::Task<GenerationResult> {
            return m_aiService.askVideoModel(question, frames, context, profileLanguageStyle(), profileSystemPrompt(),
                                             adaptivePromptIfEnabled(), token);
        });
        if (!self || !isCurrentTask(taskID, token))
            co_return;
        const ReplacementStrategy strategy = replacementStrategyFor(*typed, context.selection, typedCount);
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

    co_await completeAndHold(taskID, videoHold, token);
}

} // namespace tessaryn
