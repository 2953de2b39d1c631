#pragma once

#include "engine/InputState.h"
#include "engine/OutputWriter.h"
#include "model/AccessibilityTextSnapshot.h"
#include "model/CancellationToken.h"
#include "model/CapturedContext.h"
#include "model/DecisionObject.h"
#include "model/HistoryEntry.h"
#include "ai/GenerationResult.h"
#include "platform/GlobalKeyboard.h"

#include <QByteArray>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tessaryn {

class Accessibility;
class AdaptivePromptLearner;
class ContextCapturer;
class HistoryManager;
class InputMethodProbe;
class KeySynthesizer;
class MainQueue;
class OutputWriter;
class SpeechRecognizer;
class StorageManager;
class TessarynAIService;
class WindowVideoRecorder;

// The coordinator of every interaction: text listening, the floating prompt, voice input and
// dictation, window video and auto-reply. Owns the interaction state the views observe, the
// start guard, the keystroke buffer of text listening and the one processing task. Main
// thread only.
//
// Two views of the state: `currentState` (and the other observable fields) is written by
// blocks posted to the main queue and so trails a call by one turn, as the views expect;
// `interactionState()` is the state as of the last accepted call, written at once. Every
// guard (the start guard, the hotkey listener's decisions, the roads' checks) reads the
// latter, so a start that was accepted but not yet posted counts as started.
class InputStateMachine : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessaryn::InputState currentState READ currentState NOTIFY currentStateChanged)
    // "idle", "listening", ... (inputStateName), for views that cannot read InputState.
    Q_PROPERTY(QString currentStateName READ currentStateName NOTIFY currentStateChanged)
    Q_PROPERTY(QString currentTranscript READ currentTranscript NOTIFY currentTranscriptChanged)
    // Empty while there is none.
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
    // inputTriggerName, empty while no interaction runs.
    Q_PROPERTY(QString activeTrigger READ activeTriggerName NOTIFY activeTriggerChanged)
public:
    // mainQueue: nullptr for the Qt event loop's queue (tests pass a stepped one).
    InputStateMachine(ContextCapturer &contextCapturer, TessarynAIService &aiService,
                      OutputWriter &outputWriter, HistoryManager &historyManager,
                      StorageManager &storageManager, AdaptivePromptLearner &adaptivePromptLearner,
                      WindowVideoRecorder &videoRecorder, Accessibility &accessibility,
                      InputMethodProbe &inputMethodProbe, KeySynthesizer &keySynthesizer,
                      MainQueue *mainQueue = nullptr, QObject *parent = nullptr);
    ~InputStateMachine() override;

    // Observable fields. Their signals are emitted at every write (also of an equal value),
    // right after the write.
    const InputState &currentState() const { return m_currentState; }
    QString currentStateName() const { return inputStateName(m_currentState.kind); }
    const QString &currentTranscript() const { return m_currentTranscript; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    QString lastErrorText() const { return m_lastError.value_or(QString()); }
    const std::optional<InputTrigger> &activeTrigger() const { return m_activeTrigger; }
    QString activeTriggerName() const;

    // The state as of the last accepted call (see the class comment).
    const InputState &interactionState() const { return m_state; }
    std::optional<InputTrigger> interactionTrigger() const { return m_trigger; }

    const std::optional<AccessibilityTextSnapshot> &initialTextSnapshot() const
    {
        return m_initialTextSnapshot;
    }
    const QString &typedInputBuffer() const { return m_typedInputBuffer; }
    const std::optional<QUuid> &processingTaskID() const { return m_processingTaskID; }
    SpeechRecognizer *speechRecognizer() const { return m_speechRecognizer; }

    void bindSpeechRecognizer(SpeechRecognizer &recognizer);

    // Text listening: the text hotkey in idle, completed or error, then again in listening.
    void startTextInput();
    void commitTextInput();
    // The floating prompt's text, untrimmed.
    void submitFloatingInput(const QString &text);

    // Voice input and dictation (InputStateMachineVoice.cpp).
    void toggleVoiceInput();
    void startVoiceInput();
    void stopVoiceInput();
    void toggleVoiceDictation();
    void startVoiceDictation();
    void stopVoiceDictation();
    double silenceTimeout(std::optional<InputTrigger> trigger) const;
    void startSilenceTimer(std::optional<InputTrigger> trigger);
    void handleTranscriptUpdate(const QString &text);
    void silenceTimerFired();
    QString currentSpeechTranscript() const;
    // The final transcript of the stopped recording: waits, within the time-out, until the
    // recognizer has taken in its final result (or its stop), then falls back to the last
    // partial one. Empty when nothing came or the task stopped being current.
    QCoro::Task<QString> waitForTranscript(QUuid taskID, CancellationToken token, qint64 timeoutNanoseconds);
    QCoro::Task<> insertTranscript(QString text, QUuid taskID, CancellationToken token);
    QCoro::Task<> processVoiceDictation(QString transcript, QUuid taskID, CancellationToken token);

    // Auto-reply (InputStateMachineAutoReply.cpp).
    void startAutoReply();
    QCoro::Task<> processAutoReply(QUuid taskID, CancellationToken token);

    // Window video (InputStateMachineVideo.cpp).
    void startVideoRecording();
    void stopVideoRecording();
    QCoro::Task<> processVideoInput(QString fallbackQuestion, QList<QByteArray> frames, QUuid taskID,
                                    CancellationToken token);
    // The frames a vision request to model may carry, spread evenly over the recording with
    // the first and the last kept.
    static QList<QByteArray> framesForModel(const QList<QByteArray> &frames, int limit);

    // How often a road asks the AI again after a failed generation, and how long it waits:
    // step after the first failure, twice that after the second, and so on.
    struct RetryPolicy {
        int maxAttempts;
        std::chrono::milliseconds step;
    };
    // The AI request of every road.
    static constexpr RetryPolicy aiRetry{3, std::chrono::milliseconds(350)};

    // The processing task. The operation receives the task's identifier and its cancellation
    // token; it starts one turn after this call, after every block posted before it.
    using Operation = std::function<QCoro::Task<>(QUuid id, CancellationToken token)>;
    void startProcessingTask(Operation operation);
    void finishProcessingTask(const QUuid &id);
    bool isCurrentTask(const QUuid &id, const CancellationToken &token) const;

    // The text road.
    // rereadFinal: without a final snapshot, the road reads the field once more.
    QCoro::Task<> processTextInput(QString input, std::optional<AccessibilityTextSnapshot> finalSnapshot,
                                   QUuid taskID, CancellationToken token, bool transcriptInserted,
                                   bool rereadFinal = true);
    // Retry loop around the AI request: the result and the number of failed attempts before it.
    QCoro::Task<std::pair<GenerationResult, int>>
    withRetry(QUuid taskID, CancellationToken token, RetryPolicy policy,
              std::function<QCoro::Task<GenerationResult>()> operation);

    void cancelProcessing();
    void cancelInteraction();
    void resetToIdle();

    // A key-down that matched no hotkey while listening or recording video.
    void handleKeyDown(const KeyEvent &event);

    bool canStartInteraction();
    std::optional<QString> adaptivePromptIfEnabled() const;
    std::optional<QString> profileLanguageStyle() const;
    std::optional<QString> profileSystemPrompt() const;

    // ---- Typed-input resolution (pure functions unless noted) ----

    // A typed request and how many of its characters were typed into the field.
    struct TypedInput {
        QString text;
        std::optional<qsizetype> typedCount;
        bool operator==(const TypedInput &) const = default;
    };

    // The text inserted between old and new (compared character by character, canonically),
    // nothing when either has more than limit characters.
    static std::optional<QString> characterDiff(const QString &oldText, const QString &newText,
                                                qsizetype limit);
    // radius UTF-16 units on each side of the selection's end (the end of the text without a
    // range), widened to whole characters.
    static std::optional<QString> utf16Window(const QString &text,
                                              const std::optional<TextRange> &selectedRange,
                                              qsizetype radius);
    // The same, as the range of text it covers.
    static std::optional<TextRange> utf16WindowRange(const QString &text,
                                                     const std::optional<TextRange> &selectedRange,
                                                     qsizetype radius);
    // Whether the text (white space aside) stands just before the snapshot's bare caret; true
    // where the snapshot has no bare caret to tell.
    static bool endsAtCaret(const AccessibilityTextSnapshot &snapshot, const QString &text);
    // The text inserted between two snapshots of one field (which may hold windows of it),
    // nothing when it cannot be told.
    static std::optional<QString> insertedBetween(const AccessibilityTextSnapshot &initial,
                                                  const AccessibilityTextSnapshot &final);
    static std::optional<QString> typedTextBetweenSnapshots(
        const std::optional<AccessibilityTextSnapshot> &initial,
        const std::optional<AccessibilityTextSnapshot> &final);
    static bool isASCIIOnly(const QString &text);
    static std::optional<TypedInput>
    resolveTypedInput(const std::optional<AccessibilityTextSnapshot> &final,
                      const std::optional<QString> &selection,
                      const std::optional<AccessibilityTextSnapshot> &initial);
    static ReplacementStrategy replacementStrategyFor(const QString &text,
                                                      const std::optional<QString> &selection,
                                                      std::optional<qsizetype> typedCount);
    static bool shouldLearnInput(const QString &input, bool inputMethodActive);
    // The snapshot's selected text, when it has a non-empty range that fits its value.
    static std::optional<QString> snapshotSelection(const AccessibilityTextSnapshot &snapshot);

    QCoro::Task<bool> isInputMethodActive();


Q_SIGNALS:
    void currentStateChanged(const tessaryn::InputState &state);
    void currentTranscriptChanged(const QString &transcript);
    void lastErrorChanged(const QString &lastError);
    void activeTriggerChanged(const QString &trigger);
    // interactionState() changed (emitted at once, before any posted block).
    void interactionStateChanged(const tessaryn::InputState &state);

private:
    // The records of the text road (InputStateMachineRoads.h).
    struct InputDecision;
    struct DecisionResult;
    struct FieldReads;
    struct TextRun;
    struct AnswerPlace;
    struct WrittenAnswer;
    // The request of a text run, from what the field showed (may fill context.selection).
    QCoro::Task<DecisionResult> decideInput(FieldReads reads, CapturedContext &context, QString requestText,
                                            bool inputMethodActive, QUuid taskID, CancellationToken token);
    // The composition wait of the decision: the field is read again while an input method may
    // still be committing the request.
    QCoro::Task<DecisionResult> awaitComposition(FieldReads reads, std::optional<QString> selection,
                                                 std::optional<TypedInput> candidate,
                                                 std::optional<InputDecision> requestAsIs,
                                                 CapturedContext &context, QUuid taskID, CancellationToken token);
    // The text run after its snapshots were taken: the request read, decided and answered.
    QCoro::Task<> runTextRequest(QString input, std::optional<AccessibilityTextSnapshot> initial,
                                 std::optional<AccessibilityTextSnapshot> final, bool transcriptInserted,
                                 QUuid taskID, CancellationToken token);
    // Where the decided request is replaced: at the caret when told so or when it does not end
    // at the caret the final snapshot shows.
    static void settlePlacement(InputDecision &decision, bool atCaret,
                                const std::optional<AccessibilityTextSnapshot> &final);
    // The decided request asked and answered.
    QCoro::Task<> answerTextRun(TextRun run, QUuid taskID, CancellationToken token);
    QCoro::Task<> writeAnswer(GenerationResult result, int retries, TextRun run, QUuid taskID,
                              CancellationToken token);
    AnswerPlace answerPlace(const TextRun &run) const;
    // The image half of the write: nothing when the task stopped being current.
    QCoro::Task<std::optional<WrittenAnswer>> writeImageAnswer(QByteArray image, AnswerPlace place,
                                                               QString requestText, QUuid entryID,
                                                               QUuid taskID, CancellationToken token);
    QCoro::Task<> writeTextAnswer(QString text, AnswerPlace place, QString requestText, CancellationToken token);
    void handleRoadError(std::exception_ptr error, const QUuid &taskID);
    // Where the task's answer is to go: taken once per task (by the first call), from the
    // focus at that moment.
    QCoro::Task<> noteWriteTarget(QUuid taskID);
    // Whether the focus is still where the task's request was read from (true when nothing
    // was noted for the task).
    QCoro::Task<bool> writeTargetFocused(QUuid taskID);
    // Why an answer was left on the clipboard instead of being written.
    enum class Unwritten { windowChanged, selectionUnreadable };
    // The user's text for it, in the interface's language.
    QString unwrittenMessage(Unwritten why) const;
    // The answer is not written: it goes on the clipboard and into the history, one line is
    // logged and the message is shown as the task's error.
    void leaveAnswerUnwritten(const GenerationResult &result, const CapturedContext &context,
                              const QString &input, int retries, Unwritten why, const QUuid &taskID);
    // Errors of the voice, auto-reply and video roads: a cancellation resets, another error is
    // logged after prefix and shown.
    void handleSpokenRoadError(std::exception_ptr error, const QUuid &taskID, const QString &prefix);
    // After a road's guarded steps: true when the road ends there, because the machine is
    // gone, the steps failed (the failure is then shown as the spoken roads show it) or the
    // task is no longer current.
    static bool roadStops(const QPointer<InputStateMachine> &self, std::exception_ptr failure,
                          const QUuid &taskID, const CancellationToken &token, const QString &failurePrefix);
    // The history entry of an answered request: a new identifier, now, the scene and intent
    // of the answer's decision and the frontmost application of the context.
    static HistoryEntry answeredEntry(const GenerationResult &result, const CapturedContext &context,
                                      QString input, int64_t retryCount);
    // The text a user sees for a failure of any layer.
    static QString describeError(const std::exception_ptr &error);

    void post(std::function<void()> block);
    // What a road's start does besides taking the start guard.
    struct StartRule {
        // Refused, and shown as an error, while the AI is switched off.
        bool needsAI = true;
        // The start snapshot of the field: kept as it is, emptied, or read anew (blocking).
        enum class Snapshot { kept, cleared, read };
        Snapshot snapshot = Snapshot::cleared;
        // The keystroke buffer is emptied.
        bool clearsKeystrokes = false;
    };
    // The start guard and the first steps every start shares: the rule's checks, then the
    // road's own refusal (a message to show, asked only once the guard admits the start), the
    // rule's snapshot and buffer, the new state set for the guards, and the start counted as
    // pending until its first posted state has run (the road's first posted block ends it).
    // Returns the start's serial; nothing when refused or cancelled while the snapshot was read.
    std::optional<int> acceptStart(InputState state, InputTrigger trigger, StartRule rule,
                                   const std::function<std::optional<QString>()> &refusal = {});
    // A start refused with a message: the error state, set for the guards and posted.
    void failStart(const QString &message);
    // A road's processing step, run as the processing task on this machine (nothing when the
    // machine is gone by then).
    using Step = std::function<QCoro::Task<>(InputStateMachine &machine, QUuid id, CancellationToken token)>;
    void launch(Step step);
    void setLogicalState(InputState state, std::optional<InputTrigger> trigger);
    void postBeginListening(InputState state, InputTrigger trigger);
    void postBeginProcessing();
    void postCompleteIfCurrent(const QUuid &id);
    // The end of every road that succeeded: completed is shown for the hold, then the machine
    // returns to idle unless another interaction, a cancel or a reset came in between.
    QCoro::Task<> completeAndHold(QUuid taskID, std::chrono::milliseconds hold, CancellationToken token);
    void postFailIfCurrent(const QUuid &id, const QString &message);
    void postIdle(bool clearLastError);
    bool stillCurrent(const QUuid &id, int serial) const;
    void stopVideoRecorderInBackground();
    void resetNow();
    void stopSilenceTimer();
    void startVoiceTurn(InputTrigger trigger);
    void stopVoiceTurn(InputTrigger trigger);
    QCoro::Task<> finishVoiceTurn(bool voice, QUuid taskID, CancellationToken token);
    QCoro::Task<> runSilenceTimer(CancellationToken timer, std::chrono::milliseconds time);
    QCoro::Task<> runVideoStop(QUuid taskID, CancellationToken token);

    void writeCurrentState(InputState state);
    void writeCurrentTranscript(QString transcript);
    void writeLastError(std::optional<QString> error);
    void writeActiveTrigger(std::optional<InputTrigger> trigger);

    ContextCapturer &m_contextCapturer;
    TessarynAIService &m_aiService;
    OutputWriter &m_outputWriter;
    HistoryManager &m_historyManager;
    StorageManager &m_storageManager;
    AdaptivePromptLearner &m_adaptivePromptLearner;
    WindowVideoRecorder &m_videoRecorder;
    Accessibility &m_accessibility;
    InputMethodProbe &m_inputMethodProbe;
    KeySynthesizer &m_keySynthesizer;
    std::unique_ptr<MainQueue> m_ownQueue;
    MainQueue *m_queue;

    // observable
    InputState m_currentState;
    QString m_currentTranscript;
    std::optional<QString> m_lastError;
    std::optional<InputTrigger> m_activeTrigger;

    // synchronous
    InputState m_state;
    std::optional<InputTrigger> m_trigger;
    int m_pendingBegins = 0; // accepted starts whose first state has not been posted and run
    int m_startSerial = 0;   // counts starts, cancels and resets
    bool m_startReadTimedOut = false; // the last start snapshot failed after waiting (the text commit asks)
    std::optional<WriteTarget> m_writeTarget;
    QUuid m_writeTargetTask;
    std::optional<AccessibilityTextSnapshot> m_initialTextSnapshot;
    QString m_typedInputBuffer;
    std::optional<CancellationToken> m_processingTask;
    std::optional<QUuid> m_processingTaskID;
    // The pending silence timer: cancelled to stop it.
    std::optional<CancellationToken> m_voiceSilenceTimer;
    SpeechRecognizer *m_speechRecognizer = nullptr;
    QMetaObject::Connection m_transcriptSubscription;
    std::shared_ptr<bool> m_alive;
};

} // namespace tessaryn
