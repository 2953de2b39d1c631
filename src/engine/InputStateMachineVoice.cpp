// Voice input and dictation: a listening turn fed by the speech recognizer, ended by the
// hotkey or by a pause in speech. Voice input types the transcript and hands it to the text
// road; dictation only types it.

#include "engine/InputStateMachine.h"

#include "engine/ContextCapturer.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "engine/SpeechRecognizer.h"
#include "model/AppSettings.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "model/TrimmedText.h"
#include "platform/Accessibility.h"

#include <QPointer>

namespace tessaryn {

namespace {

constexpr qint64 transcriptWaitNs = 1200000000;
constexpr std::chrono::milliseconds transcriptPoll{150};
constexpr std::chrono::milliseconds dictationHold{1000};
// How long the voice road looks for the typed transcript in the field before it answers.
constexpr int landedPolls = 8;
constexpr std::chrono::milliseconds landedPoll{150};

void log(const QString &text) { Log::tagged("StateMachine", text); }

// Whether the field, as the snapshot shows it, holds the transcript typed since initial: the
// text inserted at the caret holds it (also where it replaced a selection or went into the
// middle of the text).
bool transcriptLanded(const std::optional<AccessibilityTextSnapshot> &initial,
                      const std::optional<AccessibilityTextSnapshot> &now, const QString &transcript)
{
    if (!initial || !now)
        return false;
    const auto inserted = InputStateMachine::insertedBetween(*initial, *now);
    return inserted && inserted->contains(transcript.trimmed());
}

} // namespace

// ---- Toggles, starts and stops ----

void InputStateMachine::toggleVoiceInput()
{
    if (m_state.admitsStart())
        startVoiceInput();
    else if (m_state.is(InputState::Kind::listeningVoice) && m_trigger == InputTrigger::voice)
        stopVoiceInput();
}

void InputStateMachine::toggleVoiceDictation()
{
    if (m_state.admitsStart())
        startVoiceDictation();
    else if (m_state.is(InputState::Kind::listeningVoice) && m_trigger == InputTrigger::voiceDictation)
        stopVoiceDictation();
}

void InputStateMachine::startVoiceInput() { startVoiceTurn(InputTrigger::voice); }
void InputStateMachine::startVoiceDictation() { startVoiceTurn(InputTrigger::voiceDictation); }
void InputStateMachine::stopVoiceInput() { stopVoiceTurn(InputTrigger::voice); }
void InputStateMachine::stopVoiceDictation() { stopVoiceTurn(InputTrigger::voiceDictation); }

void InputStateMachine::startVoiceTurn(InputTrigger trigger)
{
    const bool voice = trigger == InputTrigger::voice;
    // Voice input hands its transcript to the text road, which compares the field with its
    // start; dictation only types, and works with the AI switched off.
    const StartRule rule = voice ? StartRule{true, StartRule::Snapshot::read, true}
                                 : StartRule{false, StartRule::Snapshot::cleared, false};
    const std::optional<int> accepted =
        acceptStart(InputState::listeningVoice(), trigger, rule, [this]() -> std::optional<QString> {
            if (m_speechRecognizer)
                return std::nullopt;
            log(QStringLiteral("SpeechRecognizer not available"));
            return QStringLiteral("Speech recognition is not available.");
        });
    if (!accepted)
        return;
    const int serial = *accepted;
    postBeginListening(InputState::listeningVoice(), trigger);
    QPointer<InputStateMachine> self(this);
    try {
        m_speechRecognizer->startRecording();
    } catch (const SpeechRecognizerError &e) {
        if (!self)
            return;
        // The first load of the model runs events: a turn started meanwhile waited for this
        // same start, and its failure is that turn's.
        const std::optional<InputTrigger> current = serial == m_startSerial ? std::optional(trigger) : m_trigger;
        if (serial != m_startSerial && !m_state.is(InputState::Kind::listeningVoice))
            return;
        log((current == InputTrigger::voiceDictation ? QStringLiteral("Failed to start voice dictation: ")
                                                     : QStringLiteral("Failed to start voice recording: "))
            + e.description());
        const QString message = e.description();
        setLogicalState(InputState::error(message), current);
        post([this, message, serial = m_startSerial] {
            if (serial == m_startSerial)
                writeCurrentState(InputState::error(message));
        });
        return;
    }
    if (!self)
        return;
    if (serial != m_startSerial) {
        // A turn started while the model loaded: its recording opens now, so its silence
        // countdown starts now too.
        if (m_state.is(InputState::Kind::listeningVoice))
            startSilenceTimer(m_trigger);
        return;
    }
    startSilenceTimer(trigger);
}

void InputStateMachine::stopVoiceTurn(InputTrigger trigger)
{
    if (!m_state.is(InputState::Kind::listeningVoice) || m_trigger != trigger)
        return;
    stopSilenceTimer();
    if (m_speechRecognizer)
        m_speechRecognizer->stopRecording();
    setLogicalState(InputState::processing(), trigger);
    postBeginProcessing();
    const bool voice = trigger == InputTrigger::voice;
    launch([voice](InputStateMachine &machine, QUuid id, CancellationToken token) {
        return machine.finishVoiceTurn(voice, id, token);
    });
}

QCoro::Task<> InputStateMachine::finishVoiceTurn(bool voice, QUuid taskID, CancellationToken token)
{
    QPointer<InputStateMachine> self(this);
    const QString transcript = co_await waitForTranscript(taskID, token, transcriptWaitNs);
    if (!self)
        co_return;
    if (transcript.isEmpty()) {
        if (voice)
            log(QStringLiteral("No voice transcript to process"));
        else
            log(QStringLiteral("No dictation transcript to insert"));
        if (m_processingTaskID == taskID)
            resetToIdle();
        co_return;
    }
    if (!voice) {
        co_await processVoiceDictation(transcript, taskID, token);
        co_return;
    }

    // The answer is to go where the transcript goes.
    co_await noteWriteTarget(taskID);
    if (!self)
        co_return;
    std::exception_ptr failure;
    try {
        co_await insertTranscript(transcript, taskID, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        log(QStringLiteral("Failed to insert voice transcript: ") + describeError(failure));
        co_await processTextInput(transcript, std::nullopt, taskID, token, false);
        co_return;
    }
    if (!isCurrentTask(taskID, token))
        co_return;

    // Without a first state of the field there is nothing to compare a later one with: the
    // typed transcript is the request and is replaced, as where nothing can be read at all.
    if (!m_initialTextSnapshot) {
        co_await processTextInput(transcript, std::nullopt, taskID, token, true, false);
        co_return;
    }
    // The text road takes the difference between the snapshots as the request, so it runs
    // with the transcript inserted only once the field shows it; otherwise the answer goes
    // after the transcript and nothing of the field is deleted.
    std::optional<AccessibilityTextSnapshot> final;
    bool landed = !m_accessibility.isTrusted();
    if (!landed) {
        for (int poll = 0; poll <= landedPolls; ++poll) {
            if (poll > 0)
                (void)co_await m_queue->pause(landedPoll, token);
            if (!self || !isCurrentTask(taskID, token))
                co_return;
            auto snapshot = co_await m_contextCapturer.fetchFocusedTextSnapshot();
            if (!self || !isCurrentTask(taskID, token))
                co_return;
            if (transcriptLanded(m_initialTextSnapshot, snapshot, transcript)) {
                final = std::move(snapshot);
                landed = true;
                break;
            }
        }
        if (!landed)
            log(QStringLiteral("Voice transcript not found in the field; answering after it"));
    }
    co_await processTextInput(transcript, final, taskID, token, landed);
}

// ---- Silence timer ----

double InputStateMachine::silenceTimeout(std::optional<InputTrigger> trigger) const
{
    const AppSettings &settings = m_storageManager.settings();
    return trigger == InputTrigger::voiceDictation ? settings.voiceDictationSilenceTimeoutSeconds
                                                   : settings.voiceInputSilenceTimeoutSeconds;
}

void InputStateMachine::startSilenceTimer(std::optional<InputTrigger> trigger)
{
    stopSilenceTimer();
    const double seconds = silenceTimeout(trigger);
    if (!(seconds > 0))
        return;
    const CancellationToken timer;
    m_voiceSilenceTimer = timer;
    runSilenceTimer(timer, std::chrono::milliseconds(qint64(seconds * 1000)));
}

QCoro::Task<> InputStateMachine::runSilenceTimer(CancellationToken timer, std::chrono::milliseconds time)
{
    QPointer<InputStateMachine> self(this);
    MainQueue *queue = m_queue;
    const bool elapsed = co_await queue->pause(time, timer);
    if (!self || !elapsed || timer.isCancelled())
        co_return;
    if (m_voiceSilenceTimer == timer)
        m_voiceSilenceTimer.reset();
    silenceTimerFired();
}

void InputStateMachine::handleTranscriptUpdate(const QString &text)
{
    if (!m_state.is(InputState::Kind::listeningVoice))
        return;
    if (!text.trimmed().isEmpty())
        startSilenceTimer(m_trigger);
}

void InputStateMachine::silenceTimerFired()
{
    if (!m_state.is(InputState::Kind::listeningVoice))
        return;
    if (m_trigger == InputTrigger::voiceDictation)
        stopVoiceDictation();
    else if (m_trigger == InputTrigger::voice)
        stopVoiceInput();
}

// ---- Transcript ----

QString InputStateMachine::currentSpeechTranscript() const
{
    const QString own = m_speechRecognizer ? m_speechRecognizer->currentTranscript() : QString();
    return (own.isEmpty() ? m_currentTranscript : own).trimmed();
}

QCoro::Task<QString> InputStateMachine::waitForTranscript(QUuid taskID, CancellationToken token,
                                                          qint64 timeoutNanoseconds)
{
    QPointer<InputStateMachine> self(this);
    // The recognizer takes in the recording's final result (or its end) after the stop; until
    // then the transcript may still lack the last words.
    const auto settled = [&] { return !m_speechRecognizer || !m_speechRecognizer->isRecognizing(); };
    QString transcript = currentSpeechTranscript();
    if (timeoutNanoseconds == 0 || (!transcript.isEmpty() && settled()))
        co_return transcript;
    qint64 elapsed = 0;
    for (;;) {
        (void)co_await m_queue->pause(transcriptPoll, token);
        if (!self || m_processingTaskID != taskID || token.isCancelled())
            co_return QString();
        transcript = currentSpeechTranscript();
        if (!transcript.isEmpty() && settled())
            co_return transcript;
        elapsed += std::chrono::nanoseconds(transcriptPoll).count();
        if (elapsed >= timeoutNanoseconds) {
            if (!transcript.isEmpty())
                log(QStringLiteral("No final transcript; using the last partial one"));
            co_return transcript;
        }
    }
}

QCoro::Task<> InputStateMachine::insertTranscript(QString text, QUuid taskID, CancellationToken token)
{
    if (!isCurrentTask(taskID, token))
        co_return;
    QPointer<InputStateMachine> self(this);
    const std::optional<QString> selection = co_await m_contextCapturer.getSelectedTextAsync();
    if (!self || !isCurrentTask(taskID, token))
        co_return;
    // The transcript replaces a selection, else goes in at the caret.
    const ReplacementStrategy strategy = replacementStrategyFor(text, trimmedOrNone(selection), 0);
    co_await m_outputWriter.write(text, strategy, 0, token);
}

QCoro::Task<> InputStateMachine::processVoiceDictation(QString transcript, QUuid taskID,
                                                       CancellationToken token)
{
    if (!isCurrentTask(taskID, token))
        co_return;
    QPointer<InputStateMachine> self(this);
    std::exception_ptr failure;
    try {
        co_await insertTranscript(transcript, taskID, token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (roadStops(self, failure, taskID, token, QStringLiteral("Error processing voice dictation: ")))
        co_return;
    co_await completeAndHold(taskID, dictationHold, token);
}

} // namespace tessaryn
