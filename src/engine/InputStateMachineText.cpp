// The text road: text listening and its commit, the floating prompt, and the run that reads
// the request, asks the AI and writes the answer where the request stood.

#include "engine/InputStateMachine.h"

#include "ai/AdaptivePromptLearner.h"
#include "ai/TessarynAIService.h"
#include "engine/CancelledError.h"
#include "engine/ContextCapturer.h"
#include "engine/InputStateMachineRoads.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "engine/OutputWriterError.h"
#include "model/AppSettings.h"
#include "model/GraphemeCount.h"
#include "model/HistoryEntry.h"
#include "model/HistoryManager.h"
#include "model/ImageFormats.h"
#include "model/StorageManager.h"
#include "platform/Accessibility.h"
#include "platform/KeySynthesizer.h"

#include <QPointer>

namespace tessaryn {

using roads::graphemes;
using roads::log;

namespace {

constexpr std::chrono::milliseconds completedHold{2000};
constexpr std::chrono::milliseconds imageDeletePause{10};
constexpr std::chrono::milliseconds imageAfterDeletesPause{50};

} // namespace

// ---- Starts and the commit ----

void InputStateMachine::startTextInput()
{
    const StartRule rule{true, StartRule::Snapshot::read, true};
    if (acceptStart(InputState::listening(), InputTrigger::text, rule))
        postBeginListening(InputState::listening(), InputTrigger::text);
}

void InputStateMachine::commitTextInput()
{
    if (!m_state.is(InputState::Kind::listening))
        return;
    // When the field did not answer in time at the start and keys were typed, the request is
    // the typed text whatever the field says now: the commit does not wait for it again.
    const bool readFinal = !(m_startReadTimedOut && !m_initialTextSnapshot && !m_typedInputBuffer.trimmed().isEmpty());
    std::optional<AccessibilityTextSnapshot> final;
    if (readFinal)
        final = m_contextCapturer.fetchFocusedTextSnapshotBlocking();
    else
        log(QStringLiteral("Start snapshot timed out; taking the typed keys without reading the field again"));
    if (!m_state.is(InputState::Kind::listening))
        return;
    const QString buffer = m_typedInputBuffer;
    setLogicalState(InputState::processing(), m_trigger);
    postBeginProcessing();
    launch([buffer, final, readFinal](InputStateMachine &machine, QUuid id, CancellationToken token) {
        return machine.processTextInput(buffer, final, id, token, false, readFinal);
    });
}

void InputStateMachine::submitFloatingInput(const QString &text)
{
    const StartRule rule{true, StartRule::Snapshot::cleared, true};
    const std::optional<int> accepted = acceptStart(InputState::processing(), InputTrigger::floatingInput, rule);
    if (!accepted)
        return;
    post([this, text, serial = *accepted] {
        --m_pendingBegins;
        if (serial != m_startSerial)
            return; // cancelled or reset before the block ran
        writeCurrentState(InputState::processing());
        writeActiveTrigger(InputTrigger::floatingInput);
        launch([text](InputStateMachine &machine, QUuid id, CancellationToken token) {
            return machine.processTextInput(text, std::nullopt, id, token, false);
        });
    });
}

// ---- The run ----

QCoro::Task<> InputStateMachine::processTextInput(QString input,
                                                  std::optional<AccessibilityTextSnapshot> finalSnapshot,
                                                  QUuid taskID, CancellationToken token,
                                                  bool transcriptInserted, bool rereadFinal)
{
    // 1. Start.
    if (!isCurrentTask(taskID, token) || !canStartInteraction())
        co_return;
    co_await noteWriteTarget(taskID);

    // 2. Snapshots. A snapshot that could not be read stays missing: the first state never
    // stands in for the last one, which would make the whole field look like the request.
    const std::optional<AccessibilityTextSnapshot> initial = m_initialTextSnapshot;
    std::optional<AccessibilityTextSnapshot> final = std::move(finalSnapshot);
    if (!final && rereadFinal)
        final = co_await m_contextCapturer.fetchFocusedTextSnapshotAsync();
    if (!isCurrentTask(taskID, token))
        co_return;
    m_initialTextSnapshot.reset();
    co_await runTextRequest(std::move(input), initial, std::move(final), transcriptInserted, taskID, token);
}

QCoro::Task<> InputStateMachine::runTextRequest(QString input, std::optional<AccessibilityTextSnapshot> initial,
                                                std::optional<AccessibilityTextSnapshot> final,
                                                bool transcriptInserted, QUuid taskID, CancellationToken token)
{
    const bool trusted = m_accessibility.isTrusted();
    const bool bothRead = initial && final;

    // 3. Request text.
    const QString trimmedInput = input.trimmed();
    const std::optional<InputTrigger> trigger = m_trigger;
    const bool useDiff = trigger ? (trigger == InputTrigger::text || transcriptInserted) : transcriptInserted;
    // The input method is asked once for the whole run; the answer is awaited where it is
    // first needed, so that the question overlaps the context capture.
    QCoro::Task<bool> inputMethodQuery = isInputMethodActive();
    std::optional<bool> inputMethodAnswer;

    // What was typed, when the snapshots cannot show it but the keys can: a snapshot is
    // missing, or both show nothing typed while keys were. Only that many characters go.
    // (Keys typed into an input method are not the characters it commits.) A transcript
    // typed where no first state was read is replaced the same way.
    std::optional<TypedInput> typedByKeys;
    if (trusted && trigger == InputTrigger::text && !trimmedInput.isEmpty()) {
        const std::optional<QString> inserted = bothRead ? insertedBetween(*initial, *final) : std::nullopt;
        if (!inserted || inserted->trimmed().isEmpty()) {
            inputMethodAnswer = co_await inputMethodQuery;
            if (!*inputMethodAnswer)
                typedByKeys = TypedInput{input, graphemeCount(input)};
        }
    } else if (trusted && transcriptInserted && !initial && !trimmedInput.isEmpty()) {
        typedByKeys = TypedInput{input, graphemeCount(input)};
    }
    // Nothing read proves where the request stands: the answer goes in at the caret.
    const bool unproven = trusted && !bothRead && !typedByKeys && useDiff;

    std::optional<QString> clipboardText;
    if (trigger == InputTrigger::text && !final && !typedByKeys) {
        if (!trimmedInput.isEmpty() && !inputMethodAnswer)
            inputMethodAnswer = co_await inputMethodQuery;
        // Select-all is the road of fields that cannot be read at all; where a read only
        // failed, what it would select is not known to be the request.
        if (trimmedInput.isEmpty() || *inputMethodAnswer)
            clipboardText = co_await m_contextCapturer.captureSelectionViaClipboard(!trusted);
    }
    if (trigger == InputTrigger::text && (typedByKeys || (!final && !clipboardText)) && !trimmedInput.isEmpty())
        log(QStringLiteral("Using keystroke buffer fallback, length: %1").arg(graphemeCount(input)));
    QString requestText = input;
    if (useDiff && !typedByKeys) {
        if (auto typed = typedTextBetweenSnapshots(initial, final))
            requestText = *typed;
        else if (clipboardText)
            requestText = *clipboardText;
    }

    // 4. Context.
    CapturedContext context = co_await m_contextCapturer.captureContext(requestText, true);
    if (!inputMethodAnswer)
        inputMethodAnswer = co_await inputMethodQuery;
    const bool inputMethodActive = *inputMethodAnswer;
    if (!isCurrentTask(taskID, token))
        co_return;

    // 5. Input decision.
    std::optional<InputDecision> decision;
    if (typedByKeys) {
        decision = InputDecision{typedByKeys->text, typedByKeys->typedCount, std::nullopt,
                                 InputDecision::Placement::typedByKeys};
    } else {
        // (Records are named before they go into a co_await: GCC 12 destroys temporaries there twice.)
        FieldReads reads{initial, final, clipboardText};
        DecisionResult decided =
            co_await decideInput(std::move(reads), context, requestText, inputMethodActive, taskID, token);
        if (decided.stale)
            co_return;
        decision = std::move(decided.decision);
        // A request read from the field is replaced where it stands only when no keys were
        // typed that the field does not show.
        const bool keysTyped = trusted && trigger == InputTrigger::text && !trimmedInput.isEmpty();
        if (decision)
            settlePlacement(*decision, unproven || (keysTyped && !decision->typedCount), final);
    }

    // 6. Empty request.
    if (!decision || decision->text.trimmed().isEmpty()) {
        log(QStringLiteral("Empty input detected, skipping processing"));
        if (m_processingTaskID == taskID)
            resetNow();
        co_return;
    }
    TextRun run{requestText, decision->text, *decision, std::move(context), transcriptInserted, inputMethodActive};
    co_await answerTextRun(std::move(run), taskID, token);
}

void InputStateMachine::settlePlacement(InputDecision &decision, bool atCaret,
                                        const std::optional<AccessibilityTextSnapshot> &final)
{
    if (atCaret)
        decision.placement = InputDecision::Placement::atCaret;
    // Deletes go back from the caret: a request found elsewhere in the field (the caret moved
    // on after it was typed) is not what they would remove.
    if (decision.placement == InputDecision::Placement::asDecided && decision.typedCount
        && *decision.typedCount > 0 && final && !endsAtCaret(*final, decision.text))
        decision.placement = InputDecision::Placement::atCaret;
}

QCoro::Task<> InputStateMachine::answerTextRun(TextRun run, QUuid taskID, CancellationToken token)
{
    // 7. Prompt sections.
    run.context.inputBuffer = run.resolvedInput;
    const std::optional<QString> userVoice = adaptivePromptIfEnabled();
    std::optional<QString> userStyle;
    if (m_storageManager.settings().enableLocalLearning && !userVoice)
        userStyle = m_historyManager.styleSummary(m_storageManager.settings().maxHistoryEntries);

    // 8. AI request.
    std::pair<GenerationResult, int> answer;
    try {
        answer = co_await withRetry(taskID, token, aiRetry, [&]() -> QCoro::Task<GenerationResult> {
            return m_aiService.process(run.resolvedInput, run.context, userStyle, profileLanguageStyle(),
                                       profileSystemPrompt(), userVoice,
                                       m_storageManager.settings().enableImagePromptEnhancement, token);
        });
    } catch (...) {
        handleRoadError(std::current_exception(), taskID);
        co_return;
    }

    // 9. Dropped unwritten when stale.
    if (!isCurrentTask(taskID, token))
        co_return;

    // 10. Write, history, completion.
    GenerationResult result = std::move(answer.first);
    co_await writeAnswer(std::move(result), answer.second, std::move(run), taskID, token);
}

// ---- The write ----

InputStateMachine::AnswerPlace InputStateMachine::answerPlace(const TextRun &run) const
{
    const InputDecision &decision = run.decision;
    std::optional<qsizetype> typedCount = decision.typedCount;
    std::optional<TextRange> requestRange = decision.fieldRange;
    std::optional<QString> selection = run.context.selection;
    if (m_trigger == InputTrigger::floatingInput || (m_trigger == InputTrigger::voice && !run.transcriptInserted)
        || decision.placement == InputDecision::Placement::atCaret) {
        typedCount = 0;
        requestRange.reset();
    }
    if (decision.placement == InputDecision::Placement::typedByKeys) {
        // Typing replaced any selection there was: one now is not the request's.
        selection.reset();
        requestRange.reset();
    }
    AnswerPlace place;
    place.strategy = replacementStrategyFor(run.requestText, selection, typedCount);
    // A request read from the field (not typed) is replaced where it stands, never by Deletes
    // from wherever the caret is.
    if (place.deleting() && !typedCount)
        place.replaceRange = requestRange;
    return place;
}

QCoro::Task<> InputStateMachine::writeAnswer(GenerationResult result, int retries, TextRun run, QUuid taskID,
                                             CancellationToken token)
{
    const AnswerPlace place = answerPlace(run);
    const QUuid entryID = QUuid::createUuid();

    // The answer goes where the request came from, or nowhere.
    if (!co_await writeTargetFocused(taskID)) {
        if (isCurrentTask(taskID, token))
            leaveAnswerUnwritten(result, run.context, run.resolvedInput, retries, Unwritten::windowChanged, taskID);
        co_return;
    }

    std::optional<WrittenAnswer> written;
    try {
        if (result.imageData) {
            written = co_await writeImageAnswer(*result.imageData, place, run.requestText, entryID, taskID, token);
        } else {
            if (result.text)
                co_await writeTextAnswer(*result.text, place, run.requestText, token);
            if (isCurrentTask(taskID, token)) {
                written.emplace();
                written->outputText = result.text.value_or(QStringLiteral("[Image Generated]"));
            }
        }
    } catch (...) {
        handleRoadError(std::current_exception(), taskID);
        co_return;
    }
    if (!written)
        co_return;

    HistoryEntry entry = answeredEntry(result, run.context, run.resolvedInput, retries);
    entry.id = entryID;
    entry.outputText = written->outputText;
    entry.outputImagePath = written->imagePath;
    m_historyManager.addEntry(entry);

    if (shouldLearnInput(run.resolvedInput, run.inputMethodActive))
        m_adaptivePromptLearner.recordInput(run.resolvedInput);

    co_await completeAndHold(taskID, completedHold, token);
}

QCoro::Task<> InputStateMachine::writeTextAnswer(QString text, AnswerPlace place, QString requestText,
                                                 CancellationToken token)
{
    if (place.replaceRange)
        co_await m_outputWriter.replaceRange(text, *place.replaceRange, token);
    else
        co_await m_outputWriter.write(text, place.strategy, graphemeCount(requestText), token);
}

QCoro::Task<std::optional<InputStateMachine::WrittenAnswer>>
InputStateMachine::writeImageAnswer(QByteArray image, AnswerPlace place, QString requestText, QUuid entryID,
                                    QUuid taskID, CancellationToken token)
{
    WrittenAnswer written;
    written.imagePath = m_historyManager.saveHistoryImage(image, entryID);
    std::exception_ptr failure;
    try {
        // Checked before anything is deleted, with the writer's own reader.
        if (ImageFormats::decode(image).isNull())
            throw OutputWriterError(OutputWriterError::Case::invalidImageData);
        qint64 n = 0;
        if (place.replaceRange) {
            (void)co_await m_outputWriter.selectRange(*place.replaceRange);
        } else if (place.deleting()) {
            n = place.strategy.deleteCharCount.value_or(graphemeCount(requestText));
        }
        // Once the first Delete is sent the request is going: the image follows whatever
        // happens meanwhile.
        const CancellationToken writing = n > 0 ? CancellationToken() : token;
        for (qint64 i = 0; i < n; ++i) {
            m_keySynthesizer.send(KeyAction::deleteBackward);
            (void)co_await m_queue->pause(imageDeletePause, writing);
        }
        if (n > 0)
            (void)co_await m_queue->pause(imageAfterDeletesPause, writing);
        if (writing.isCancelled())
            throw CancelledError();
        std::exception_ptr writeFailure;
        try {
            written.outputText = co_await m_outputWriter.writeImage(image, writing);
        } catch (...) {
            writeFailure = std::current_exception();
        }
        if (writeFailure) {
            if (n > 0) {
                // The request is gone from the field: put it back.
                const QStringList chars = graphemes(requestText);
                co_await m_outputWriter.paste(chars.mid(qMax<qsizetype>(0, chars.size() - n)).join(QString()));
            }
            std::rethrow_exception(writeFailure);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure || !isCurrentTask(taskID, token)) {
        if (written.imagePath)
            m_historyManager.discardHistoryImage(*written.imagePath);
        if (failure)
            std::rethrow_exception(failure);
        co_return std::nullopt;
    }
    co_return written;
}

} // namespace tessaryn
