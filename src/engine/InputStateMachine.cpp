#include "engine/InputStateMachine.h"

#include "ai/PollinationsError.h"
#include "ai/ProcessingError.h"
#include "engine/CancelledError.h"
#include "engine/ContextCapturer.h"
#include "engine/InputStateMachineRoads.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "engine/OutputWriterError.h"
#include "engine/SpeechRecognizer.h"
#include "engine/WindowVideoRecorder.h"
#include "model/AppSettings.h"
#include "model/HistoryEntry.h"
#include "model/HistoryManager.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "model/TrimmedText.h"

#include <QElapsedTimer>
#include <QPointer>


namespace tessaryn {

using roads::isCancellation;
using roads::log;

namespace {

// A snapshot read that fails after this long met a time-out rather than a plain refusal.
constexpr std::chrono::milliseconds slowFailedRead{250};

} // namespace

bool roads::isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
    }
    return isGatewayCancellation(error);
}

void roads::log(const QString &text) { Log::tagged("StateMachine", text); }

InputStateMachine::InputStateMachine(ContextCapturer &contextCapturer, TessarynAIService &aiService,
                                     OutputWriter &outputWriter, HistoryManager &historyManager,
                                     StorageManager &storageManager,
                                     AdaptivePromptLearner &adaptivePromptLearner,
                                     WindowVideoRecorder &videoRecorder, Accessibility &accessibility,
                                     InputMethodProbe &inputMethodProbe, KeySynthesizer &keySynthesizer,
                                     MainQueue *mainQueue, QObject *parent)
    : QObject(parent)
    , m_contextCapturer(contextCapturer)
    , m_aiService(aiService)
    , m_outputWriter(outputWriter)
    , m_historyManager(historyManager)
    , m_storageManager(storageManager)
    , m_adaptivePromptLearner(adaptivePromptLearner)
    , m_videoRecorder(videoRecorder)
    , m_accessibility(accessibility)
    , m_inputMethodProbe(inputMethodProbe)
    , m_keySynthesizer(keySynthesizer)
    , m_queue(mainQueue)
    , m_alive(std::make_shared<bool>(true))
{
    qRegisterMetaType<InputState>();
    if (!m_queue) {
        m_ownQueue = std::make_unique<QtMainQueue>(this);
        m_queue = m_ownQueue.get();
    }
}

InputStateMachine::~InputStateMachine()
{
    *m_alive = false;
    if (m_processingTask)
        m_processingTask->cancel();
}

QString InputStateMachine::activeTriggerName() const
{
    return m_activeTrigger ? inputTriggerName(*m_activeTrigger) : QString();
}

// ---- Observable fields and the posted queue ----

void InputStateMachine::writeCurrentState(InputState state)
{
    m_currentState = std::move(state);
    Q_EMIT currentStateChanged(m_currentState);
}

void InputStateMachine::writeCurrentTranscript(QString transcript)
{
    m_currentTranscript = std::move(transcript);
    Q_EMIT currentTranscriptChanged(m_currentTranscript);
}

void InputStateMachine::writeLastError(std::optional<QString> error)
{
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged(lastErrorText());
}

void InputStateMachine::writeActiveTrigger(std::optional<InputTrigger> trigger)
{
    m_activeTrigger = trigger;
    Q_EMIT activeTriggerChanged(activeTriggerName());
}

void InputStateMachine::post(std::function<void()> block)
{
    m_queue->post([self = QPointer(this), block = std::move(block)] {
        if (self)
            block();
    });
}

void InputStateMachine::setLogicalState(InputState state, std::optional<InputTrigger> trigger)
{
    m_state = std::move(state);
    m_trigger = trigger;
    Q_EMIT interactionStateChanged(m_state);
}

// The start's pending count, taken by acceptStart, ends when this block has run.
void InputStateMachine::postBeginListening(InputState state, InputTrigger trigger)
{
    post([this, state, trigger] {
        --m_pendingBegins;
        writeCurrentState(state);
        writeCurrentTranscript(QString());
        writeActiveTrigger(trigger);
    });
}

void InputStateMachine::postBeginProcessing()
{
    post([this] { writeCurrentState(InputState::processing()); });
}

// The task that posts its result may end (and give up its identifier) before the block
// runs: the block then still applies unless a newer task, a start, a cancel or a reset came
// in between.
bool InputStateMachine::stillCurrent(const QUuid &id, int serial) const
{
    return serial == m_startSerial && (!m_processingTaskID || *m_processingTaskID == id);
}

void InputStateMachine::postCompleteIfCurrent(const QUuid &id)
{
    if (m_processingTaskID != id)
        return;
    setLogicalState(InputState::completed(), m_trigger);
    post([this, id, serial = m_startSerial] {
        if (stillCurrent(id, serial))
            writeCurrentState(InputState::completed());
    });
}

QCoro::Task<> InputStateMachine::completeAndHold(QUuid taskID, std::chrono::milliseconds hold, CancellationToken token)
{
    postCompleteIfCurrent(taskID);
    QPointer<InputStateMachine> self(this);
    (void)co_await m_queue->pause(hold, token);
    if (self && m_processingTaskID == taskID && m_state.is(InputState::Kind::completed))
        resetToIdle();
}

void InputStateMachine::postFailIfCurrent(const QUuid &id, const QString &message)
{
    if (m_processingTaskID != id)
        return;
    setLogicalState(InputState::error(message), m_trigger);
    post([this, id, message, serial = m_startSerial] {
        if (!stillCurrent(id, serial))
            return;
        writeLastError(message);
        writeCurrentState(InputState::error(message));
    });
}

void InputStateMachine::postIdle(bool clearLastError)
{
    setLogicalState(InputState::idle(), std::nullopt);
    post([this, clearLastError] {
        writeCurrentState(InputState::idle());
        writeCurrentTranscript(QString());
        if (clearLastError)
            writeLastError(std::nullopt);
        writeActiveTrigger(std::nullopt);
    });
}

void InputStateMachine::stopVideoRecorderInBackground()
{
    [](QPointer<InputStateMachine> self, WindowVideoRecorder *recorder) -> QCoro::Task<> {
        if (!self)
            co_return;
        (void)co_await recorder->stopCapture();
    }(this, &m_videoRecorder);
}

// ---- Speech ----

void InputStateMachine::bindSpeechRecognizer(SpeechRecognizer &recognizer)
{
    m_speechRecognizer = &recognizer;
    QObject::disconnect(m_transcriptSubscription);
    m_transcriptSubscription = connect(
        &recognizer, &SpeechRecognizer::currentTranscriptChanged, this,
        [this](const QString &transcript) {
            if (m_state.is(InputState::Kind::listeningVoice)) {
                writeCurrentTranscript(transcript);
                handleTranscriptUpdate(transcript);
            }
        },
        Qt::QueuedConnection);
}

// ---- Starts ----


bool InputStateMachine::canStartInteraction()
{
    if (m_storageManager.settings().enableAI)
        return true;
    failStart(QStringLiteral("AI is disabled"));
    return false;
}

void InputStateMachine::failStart(const QString &message)
{
    setLogicalState(InputState::error(message), m_trigger);
    post([this, message] {
        writeLastError(message);
        writeCurrentState(InputState::error(message));
    });
}

std::optional<int> InputStateMachine::acceptStart(InputState state, InputTrigger trigger, StartRule rule,
                                                  const std::function<std::optional<QString>()> &refusal)
{
    if (!m_state.admitsStart() || (rule.needsAI && !canStartInteraction()))
        return std::nullopt;
    if (refusal) {
        if (const std::optional<QString> message = refusal()) {
            failStart(*message);
            return std::nullopt;
        }
    }
    if (rule.snapshot != StartRule::Snapshot::kept)
        m_initialTextSnapshot.reset();
    if (rule.clearsKeystrokes)
        m_typedInputBuffer.clear();
    ++m_pendingBegins;
    const int serial = ++m_startSerial;
    // Accepted: from here on the guards see the new state, also while the snapshot is read.
    setLogicalState(std::move(state), trigger);
    if (rule.snapshot == StartRule::Snapshot::read) {
        QElapsedTimer reading;
        reading.start();
        auto snapshot = m_contextCapturer.fetchFocusedTextSnapshotBlocking();
        if (serial != m_startSerial) {
            --m_pendingBegins;
            return std::nullopt; // cancelled while the snapshot was read
        }
        // A read that failed only after waiting (the application did not answer in time) would
        // most likely wait again at the commit.
        m_startReadTimedOut = !snapshot && std::chrono::milliseconds(reading.elapsed()) >= slowFailedRead;
        m_initialTextSnapshot = std::move(snapshot);
    }
    return serial;
}

void InputStateMachine::launch(Step step)
{
    startProcessingTask([self = QPointer(this), step = std::move(step)](QUuid id, CancellationToken token) {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return step(*self, id, token);
    });
}

// ---- The processing task ----

namespace {
QCoro::Task<> runProcessingTask(QPointer<InputStateMachine> self, MainQueue *queue,
                                InputStateMachine::Operation operation, QUuid id,
                                CancellationToken token)
{
    // Tasks start eagerly: go on one turn later, after every block posted before the start
    // (the processing block of a commit among them).
    co_await queue->nextTurn();
    if (!self)
        co_return;
    try {
        co_await operation(id, token);
    } catch (const std::exception &e) {
        Log::tagged("StateMachine", QStringLiteral("Error processing: ") + QString::fromUtf8(e.what()));
    }
    if (self)
        self->finishProcessingTask(id);
}
} // namespace

void InputStateMachine::startProcessingTask(Operation operation)
{
    if (m_processingTask)
        m_processingTask->cancel();
    const QUuid id = QUuid::createUuid();
    m_processingTaskID = id;
    const CancellationToken token;
    m_processingTask = token;
    runProcessingTask(QPointer(this), m_queue, std::move(operation), id, token);
}

void InputStateMachine::finishProcessingTask(const QUuid &id)
{
    if (m_processingTaskID != id)
        return;
    m_processingTaskID.reset();
    m_processingTask.reset();
}

bool InputStateMachine::isCurrentTask(const QUuid &id, const CancellationToken &token) const
{
    return m_processingTaskID == id && !token.isCancelled();
}

// ---- Cancel and reset ----

void InputStateMachine::cancelProcessing()
{
    if (!m_state.is(InputState::Kind::processing))
        return;
    if (m_processingTask)
        m_processingTask->cancel();
    m_processingTask.reset();
    m_processingTaskID.reset();
    resetNow();
}

void InputStateMachine::cancelInteraction()
{
    if (m_state.is(InputState::Kind::processing)) {
        cancelProcessing();
        return;
    }
    if (m_state.is(InputState::Kind::listeningVoice)) {
        stopSilenceTimer();
        if (m_speechRecognizer)
            m_speechRecognizer->cancelRecording();
    }
    if (m_state.is(InputState::Kind::recordingVideo))
        stopVideoRecorderInBackground();
    m_initialTextSnapshot.reset();
    m_typedInputBuffer.clear();
    ++m_startSerial;
    postIdle(false);
}

void InputStateMachine::resetToIdle()
{
    if (m_pendingBegins > 0) {
        // A new interaction was accepted and its first state is still on its way: this reset
        // was meant for the one before it.
        log(QStringLiteral("Reset skipped: a new interaction has started"));
        return;
    }
    resetNow();
}

void InputStateMachine::stopSilenceTimer()
{
    if (!m_voiceSilenceTimer)
        return;
    m_voiceSilenceTimer->cancel();
    m_voiceSilenceTimer.reset();
}

void InputStateMachine::resetNow()
{
    ++m_startSerial;
    postIdle(true);
    stopSilenceTimer();
    m_initialTextSnapshot.reset();
    m_typedInputBuffer.clear();
    stopVideoRecorderInBackground();
}

// ---- Profile values ----

std::optional<QString> InputStateMachine::adaptivePromptIfEnabled() const
{
    const AppSettings &settings = m_storageManager.settings();
    if (!settings.enableLocalLearning)
        return std::nullopt;
    return trimmedOrNone(settings.adaptiveSystemPrompt);
}

std::optional<QString> InputStateMachine::profileLanguageStyle() const
{
    return trimmedOrNone(m_storageManager.settings().cloneLanguageStyle);
}

std::optional<QString> InputStateMachine::profileSystemPrompt() const
{
    return trimmedOrNone(m_storageManager.settings().cloneSystemPrompt);
}

// ---- Retry ----

QCoro::Task<std::pair<GenerationResult, int>>
InputStateMachine::withRetry(QUuid taskID, CancellationToken token, RetryPolicy policy,
                             std::function<QCoro::Task<GenerationResult>()> operation)
{
    const int maxAttempts = policy.maxAttempts;
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        if (!isCurrentTask(taskID, token))
            throw CancelledError();
        std::exception_ptr failure;
        try {
            GenerationResult result = co_await operation();
            co_return std::pair<GenerationResult, int>{std::move(result), attempt};
        } catch (...) {
            failure = std::current_exception();
        }
        if (attempt == maxAttempts - 1 || isCancellation(failure))
            std::rethrow_exception(failure);
        try {
            std::rethrow_exception(failure);
        } catch (const ProcessingError &e) {
            if (e.kind() != ProcessingError::Kind::generationFailed)
                throw;
        } catch (...) {
        }
        const std::chrono::milliseconds pause = policy.step * (attempt + 1);
        (void)co_await m_queue->pause(pause, token);
    }
    throw CancelledError(); // maxAttempts < 1
}

// ---- Write target, history and errors ----

QCoro::Task<> InputStateMachine::noteWriteTarget(QUuid taskID)
{
    if (m_writeTargetTask == taskID && m_writeTarget)
        co_return;
    QPointer<InputStateMachine> self(this);
    const WriteTarget target = co_await m_outputWriter.focusedTarget();
    if (!self)
        co_return;
    m_writeTarget = target;
    m_writeTargetTask = taskID;
}

QCoro::Task<bool> InputStateMachine::writeTargetFocused(QUuid taskID)
{
    if (m_writeTargetTask != taskID || !m_writeTarget)
        co_return true;
    co_return co_await m_outputWriter.isFocused(*m_writeTarget);
}

QString InputStateMachine::unwrittenMessage(Unwritten why) const
{
    const bool english = m_storageManager.settings().appLanguage == QLatin1String("en");
    return why == Unwritten::windowChanged ? windowChangedMessage(english) : selectionUnreadableMessage(english);
}

void InputStateMachine::leaveAnswerUnwritten(const GenerationResult &result, const CapturedContext &context,
                                             const QString &input, int retries, Unwritten why,
                                             const QUuid &taskID)
{
    if (result.text)
        m_outputWriter.putOnClipboard(*result.text);
    else if (result.imageData)
        m_outputWriter.putImageOnClipboard(*result.imageData);
    HistoryEntry entry = answeredEntry(result, context, input, retries);
    entry.outputText = result.text.value_or(QStringLiteral("[Image Generated]"));
    m_historyManager.addEntry(entry);
    log(why == Unwritten::windowChanged
            ? QStringLiteral("The focused window changed before the answer was written; it is on the clipboard")
            : QStringLiteral("The selection could not be read or kept; the answer is on the clipboard"));
    postFailIfCurrent(taskID, unwrittenMessage(why));
}

HistoryEntry InputStateMachine::answeredEntry(const GenerationResult &result, const CapturedContext &context,
                                              QString input, int64_t retryCount)
{
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.timestamp = StoredDate::now();
    if (result.decisionObject) {
        entry.sceneID = result.decisionObject->sceneID;
        entry.intent = result.decisionObject->intent;
    }
    entry.appBundleID = context.appBundleID;
    entry.appName = context.appName;
    entry.windowTitle = context.windowTitle;
    entry.inputText = std::move(input);
    entry.retryCount = retryCount;
    return entry;
}

QString InputStateMachine::describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const OutputWriterError &e) {
        return e.description();
    } catch (...) {
    }
    return describeFailure(error);
}

void InputStateMachine::handleSpokenRoadError(std::exception_ptr error, const QUuid &taskID,
                                              const QString &prefix)
{
    if (isCancellation(error)) {
        if (m_processingTaskID == taskID)
            resetToIdle();
        return;
    }
    const QString description = describeError(error);
    Log::line(prefix + description);
    postFailIfCurrent(taskID, description);
}

bool InputStateMachine::roadStops(const QPointer<InputStateMachine> &self, std::exception_ptr failure,
                                  const QUuid &taskID, const CancellationToken &token,
                                  const QString &failurePrefix)
{
    if (!self)
        return true;
    if (failure) {
        self->handleSpokenRoadError(failure, taskID, failurePrefix);
        return true;
    }
    return !self->isCurrentTask(taskID, token);
}

void InputStateMachine::handleRoadError(std::exception_ptr error, const QUuid &taskID)
{
    if (isCancellation(error)) {
        if (m_processingTaskID == taskID)
            resetNow();
        return;
    }
    const QString description = describeError(error);
    bool processing = false;
    try {
        std::rethrow_exception(error);
    } catch (const ProcessingError &) {
        processing = true;
    } catch (...) {
    }
    log((processing ? QStringLiteral("Processing error: ") : QStringLiteral("Error processing: ")) + description);
    postFailIfCurrent(taskID, description);
}

} // namespace tessaryn
