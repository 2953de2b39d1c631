#include "engine/InputStateMachine.h"

#include "ai/AdaptivePromptLearner.h"
#include "ai/PollinationsError.h"
#include "ai/ProcessingError.h"
#include "ai/TessarynAIService.h"
#include "engine/CancelledError.h"
#include "engine/ContextCapturer.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "engine/OutputWriterError.h"
#include "engine/SpeechRecognizer.h"
#include "engine/WindowVideoRecorder.h"
#include "model/AppSettings.h"
#include "model/GraphemeCount.h"
#include "model/HistoryEntry.h"
#include "model/HistoryManager.h"
#include "model/ImageFormats.h"
#include "model/KeyPositions.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "platform/Accessibility.h"
#include "platform/InputMethodProbe.h"
#include "platform/KeySynthesizer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace tessaryn {

namespace {

constexpr qsizetype diffLimit = 20000;
constexpr qsizetype diffWindowRadius = 1600;
constexpr qsizetype windowDiffLimit = 4000;
constexpr qsizetype compositionTestRadius = 400;
constexpr qsizetype endWindowRadius = 240;
constexpr int compositionPausesMs[] = {100, 150, 200, 250, 300, 350, 400, 500};
constexpr int holdMs = 2000;
constexpr int imageDeletePauseMs = 10;
constexpr int imageAfterDeletesMs = 50;
// A snapshot read that fails after this long met a time-out rather than a plain refusal.
constexpr qint64 slowFailedReadMs = 250;

void log(const QString &text) { Log::tagged("StateMachine", text); }

QStringList graphemes(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

// The grapheme boundaries nearest to an offset, at or before it and at or after it. (Found
// walking forwards: Qt's backward walk splits emoji sequences joined by U+200D.)
std::pair<qsizetype, qsizetype> boundariesAround(const QString &text, qsizetype offset)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype before = 0;
    qsizetype position = 0;
    while (position < offset && (position = finder.toNextBoundary()) != -1) {
        if (position <= offset)
            before = position;
    }
    if (position == -1)
        position = text.size();
    return {before, qMax(position, offset)};
}

qsizetype boundaryAtOrBefore(const QString &text, qsizetype offset) { return boundariesAround(text, offset).first; }
qsizetype boundaryAtOrAfter(const QString &text, qsizetype offset) { return boundariesAround(text, offset).second; }


bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (const PollinationsError &e) {
        return e.isCancellation();
    } catch (...) {
    }
    return false;
}

std::optional<QString> trimmedOrNone(const QString &text)
{
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The range of the whole value of a snapshot, in the field's offsets.
TextRange wholeValueRange(const AccessibilityTextSnapshot &snapshot)
{
    return TextRange{snapshot.valueOffset, snapshot.value.size()};
}

} // namespace

// What the input decision yields: the request, its typed count, and, for a request read from
// the field rather than typed, where it stands in the field.
struct InputStateMachine::InputDecision {
    QString text;
    std::optional<qsizetype> typedCount;
    std::optional<TextRange> fieldRange;
    // How the answer may replace the request. asDecided: as typedCount, fieldRange and the
    // selection say. typedByKeys: the request was typed (the keys say so where the field could
    // not show it): typedCount characters before the caret go, a selection stays. atCaret:
    // nothing proves where the request stands: nothing is deleted, only a selection that a
    // read or a copy showed is replaced.
    enum class Placement { asDecided, typedByKeys, atCaret };
    Placement placement = Placement::asDecided;
};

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

void InputStateMachine::postBeginListening(InputState state, InputTrigger trigger)
{
    ++m_pendingBegins;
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

QCoro::Task<> InputStateMachine::completeAndHold(QUuid taskID, int holdMs, CancellationToken token)
{
    postCompleteIfCurrent(taskID);
    QPointer<InputStateMachine> self(this);
    (void)co_await m_queue->pause(holdMs, token);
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
    const QString message = QStringLiteral("AI is disabled");
    setLogicalState(InputState::error(message), m_trigger);
    post([this, message] {
        writeLastError(message);
        writeCurrentState(InputState::error(message));
    });
    return false;
}

std::optional<int> InputStateMachine::acceptStart(InputState state, InputTrigger trigger)
{
    if (!m_state.admitsStart() || !canStartInteraction())
        return std::nullopt;
    m_initialTextSnapshot.reset();
    m_typedInputBuffer.clear();
    setLogicalState(std::move(state), trigger);
    ++m_pendingBegins;
    return ++m_startSerial;
}

void InputStateMachine::startTextInput()
{
    // Accepted: from here on the guards see listening, also while the snapshot is read.
    const std::optional<int> serial = acceptStart(InputState::listening(), InputTrigger::text);
    if (!serial)
        return;
    QElapsedTimer reading;
    reading.start();
    auto snapshot = m_contextCapturer.fetchFocusedTextSnapshotBlocking();
    --m_pendingBegins;
    if (*serial != m_startSerial)
        return; // cancelled while the snapshot was read
    // A read that failed only after waiting (the application did not answer in time) would
    // most likely wait again at the commit.
    m_startReadTimedOut = !snapshot && reading.elapsed() >= slowFailedReadMs;
    m_initialTextSnapshot = std::move(snapshot);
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
    startProcessingTask([self = QPointer(this), buffer, final, readFinal](QUuid id, CancellationToken token) -> QCoro::Task<> {
        if (!self)
            return []() -> QCoro::Task<> { co_return; }();
        return self->processTextInput(buffer, final, id, token, false, readFinal);
    });
}

void InputStateMachine::submitFloatingInput(const QString &text)
{
    const std::optional<int> accepted = acceptStart(InputState::processing(), InputTrigger::floatingInput);
    if (!accepted)
        return;
    post([this, text, serial = *accepted] {
        --m_pendingBegins;
        if (serial != m_startSerial)
            return; // cancelled or reset before the block ran
        writeCurrentState(InputState::processing());
        writeActiveTrigger(InputTrigger::floatingInput);
        startProcessingTask([self = QPointer(this), text](QUuid id, CancellationToken token) -> QCoro::Task<> {
            if (!self)
                return []() -> QCoro::Task<> { co_return; }();
            return self->processTextInput(text, std::nullopt, id, token, false);
        });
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

// ---- Keystroke buffer ----

void InputStateMachine::handleKeyDown(const KeyEvent &event)
{
    if (!m_state.is(InputState::Kind::listening))
        return;
    if (event.modifiers & (ModifierFlag::control | ModifierFlag::command))
        return;
    switch (event.keyCode) {
    case KeyPositions::returnKey:
    case KeyPositions::keypadEnter:
        m_typedInputBuffer += QLatin1Char('\n');
        return;
    case KeyPositions::tab:
        m_typedInputBuffer += QLatin1Char('\t');
        return;
    case KeyPositions::deleteBackward:
    case KeyPositions::forwardDelete:
        if (!m_typedInputBuffer.isEmpty())
            m_typedInputBuffer.chop(m_typedInputBuffer.size()
                                    - boundaryAtOrBefore(m_typedInputBuffer, m_typedInputBuffer.size() - 1));
        return;
    default:
        break;
    }
    if (event.characters.isEmpty())
        return;
    const QList<uint> scalars = event.characters.toUcs4();
    const auto isControl = [](char32_t c) { return QChar::category(c) == QChar::Other_Control; };
    const auto isFormat = [](char32_t c) { return QChar::category(c) == QChar::Other_Format; };
    // Format characters inside a text with visible characters (the joiners and tags of an
    // emoji sequence) are part of it; alone they are dropped like control characters.
    const bool visible = std::any_of(scalars.begin(), scalars.end(), [&](char32_t c) {
        return !isControl(c) && !isFormat(c) && !(c >= 0xF700 && c <= 0xF8FF);
    });
    QString filtered;
    for (const char32_t scalar : scalars) {
        if (scalar == 0x09 || scalar == 0x0A) {
            filtered += QChar(scalar);
            continue;
        }
        if ((scalar >= 0xF700 && scalar <= 0xF8FF) || isControl(scalar) || (isFormat(scalar) && !visible))
            continue;
        filtered += QString::fromUcs4(&scalar, 1);
    }
    m_typedInputBuffer += filtered;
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

// ---- Typed-input resolution ----

std::optional<QString> InputStateMachine::characterDiff(const QString &oldText, const QString &newText,
                                                        qsizetype limit)
{
    if (graphemeCount(oldText, limit + 1) > limit || graphemeCount(newText, limit + 1) > limit)
        return std::nullopt;
    const QStringList a = graphemes(oldText);
    const QStringList b = graphemes(newText);
    const auto same = [](const QString &x, const QString &y) {
        return x == y || x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
    };
    const qsizetype shorter = qMin(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < shorter && same(a[prefix], b[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix && same(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
        ++suffix;
    QString inserted;
    for (qsizetype i = prefix; i < b.size() - suffix; ++i)
        inserted += b[i];
    return inserted;
}

std::optional<TextRange> InputStateMachine::utf16WindowRange(const QString &text,
                                                             const std::optional<TextRange> &selectedRange,
                                                             qsizetype radius)
{
    const qsizetype n = text.size();
    if (n <= 0 || radius <= 0)
        return std::nullopt;
    qsizetype anchor = n;
    if (selectedRange)
        anchor = qBound<qsizetype>(0, selectedRange->location + qMax<qsizetype>(selectedRange->length, 0), n);
    // Offsets inside a character move outwards, so the window holds whole characters.
    const qsizetype start = boundaryAtOrBefore(text, qMax<qsizetype>(anchor - radius, 0));
    const qsizetype end = boundaryAtOrAfter(text, qMin(anchor + radius, n));
    if (start >= end)
        return std::nullopt;
    return TextRange{start, end - start};
}

std::optional<QString> InputStateMachine::utf16Window(const QString &text,
                                                      const std::optional<TextRange> &selectedRange,
                                                      qsizetype radius)
{
    const auto range = utf16WindowRange(text, selectedRange, radius);
    if (!range)
        return std::nullopt;
    return text.mid(range->location, range->length);
}

namespace {

// A text split into characters, with the UTF-16 offset where each one starts.
struct Characters {
    QStringList chars;
    QList<qsizetype> starts; // one more than chars: the last is the text's length

    explicit Characters(const QString &text) : chars(graphemes(text))
    {
        qsizetype offset = 0;
        for (const QString &c : chars) {
            starts.append(offset);
            offset += c.size();
        }
        starts.append(offset);
    }
    qsizetype size() const { return chars.size(); }
    // The index of the character that starts at a UTF-16 offset; nothing inside a character.
    std::optional<qsizetype> indexAt(qsizetype offset) const
    {
        const auto it = std::lower_bound(starts.begin(), starts.end(), offset);
        if (it == starts.end() || *it != offset)
            return std::nullopt;
        return qsizetype(it - starts.begin());
    }
};

bool sameCharacter(const QString &x, const QString &y)
{
    return x == y || x.normalized(QString::NormalizationForm_D) == y.normalized(QString::NormalizationForm_D);
}

// Whether a[aFrom, aFrom + n) and b[bFrom, bFrom + n) hold the same characters.
bool sameRun(const Characters &a, qsizetype aFrom, const Characters &b, qsizetype bFrom, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        if (!sameCharacter(a.chars[aFrom + i], b.chars[bFrom + i]))
            return false;
    }
    return true;
}

// The text inserted between two states of a field that ends where the caret now stands, as
// typing leaves it: either the old selection (or caret) was replaced by it, or it went in at
// some other place without changing anything else. Nothing when the texts show neither.
std::optional<QString> insertionAtCaret(const QString &oldText, std::optional<TextRange> oldSelection,
                                        const QString &newText, qsizetype newCaret)
{
    const Characters a(oldText);
    const Characters b(newText);
    const auto k = b.indexAt(newCaret);
    if (!k)
        return std::nullopt;
    const auto inserted = [&](qsizetype from) {
        QString text;
        for (qsizetype i = from; i < *k; ++i)
            text += b.chars[i];
        return text;
    };
    const qsizetype after = b.size() - *k; // characters after the caret
    if (oldSelection && oldSelection->location >= 0 && oldSelection->length >= 0) {
        const auto ss = a.indexAt(oldSelection->location);
        const auto se = a.indexAt(oldSelection->end());
        if (ss && se && *ss <= *k && a.size() - *se == after && sameRun(a, 0, b, 0, *ss)
            && sameRun(a, *se, b, *k, after))
            return inserted(*ss);
    }
    const qsizetype added = b.size() - a.size();
    const qsizetype p = *k - added;
    if (added >= 0 && p >= 0 && sameRun(a, 0, b, 0, p) && sameRun(a, p, b, *k, after))
        return inserted(p);
    return std::nullopt;
}

} // namespace

std::optional<QString> InputStateMachine::insertedBetween(const AccessibilityTextSnapshot &initial,
                                                          const AccessibilityTextSnapshot &final)
{
    // Both texts are cut at the same offset of the field, so that text between the start of
    // one window and the start of the other never counts as typed. The inserted text ends at
    // the final caret: a plain common prefix would take a typed word's first letters for
    // text that was there ("tomorrow " typed before "then." is not "omorrow t").
    const auto alignedDiff = [](const QString &a, qsizetype aOffset, std::optional<TextRange> aSelection,
                                const QString &b, qsizetype bOffset, std::optional<TextRange> bSelection,
                                qsizetype limit) -> std::optional<QString> {
        const qsizetype start = qMax(aOffset, bOffset);
        const qsizetype aCut = qMin(start - aOffset, a.size());
        const qsizetype bCut = qMin(start - bOffset, b.size());
        const QString left = a.mid(aCut);
        const QString right = b.mid(bCut);
        if (graphemeCount(left, limit + 1) > limit || graphemeCount(right, limit + 1) > limit)
            return std::nullopt;
        if (bSelection && bSelection->length == 0 && bSelection->location >= bCut) {
            std::optional<TextRange> oldSelection;
            if (aSelection && aSelection->location >= aCut)
                oldSelection = TextRange{aSelection->location - aCut, aSelection->length};
            if (auto anchored = insertionAtCaret(left, oldSelection, right, bSelection->location - bCut))
                return anchored;
        }
        return characterDiff(left, right, limit);
    };
    if (auto whole = alignedDiff(initial.value, initial.valueOffset, initial.selectedRange, final.value,
                                 final.valueOffset, final.selectedRange, diffLimit))
        return whole;
    const auto w1 = utf16WindowRange(initial.value, initial.selectedRange, diffWindowRadius);
    const auto w2 = utf16WindowRange(final.value, final.selectedRange, diffWindowRadius);
    if (!w1 || !w2)
        return std::nullopt;
    const auto within = [](const std::optional<TextRange> &range, const TextRange &window) -> std::optional<TextRange> {
        if (!range)
            return std::nullopt;
        return TextRange{range->location - window.location, range->length};
    };
    return alignedDiff(initial.value.mid(w1->location, w1->length), initial.valueOffset + w1->location,
                       within(initial.selectedRange, *w1), final.value.mid(w2->location, w2->length),
                       final.valueOffset + w2->location, within(final.selectedRange, *w2), windowDiffLimit);
}

bool InputStateMachine::endsAtCaret(const AccessibilityTextSnapshot &snapshot, const QString &text)
{
    const std::optional<TextRange> caret = snapshot.selectedRange;
    if (!caret || caret->length != 0)
        return true; // no bare caret to hold it against
    qsizetype end = qMin(caret->location, snapshot.value.size());
    while (end > 0 && snapshot.value.at(end - 1).isSpace())
        --end;
    const QString wanted = text.trimmed();
    return end >= wanted.size() && QStringView(snapshot.value).mid(end - wanted.size(), wanted.size()) == wanted;
}

std::optional<QString> InputStateMachine::snapshotSelection(const AccessibilityTextSnapshot &snapshot)
{
    if (!snapshot.selectedRange)
        return std::nullopt;
    const TextRange range = *snapshot.selectedRange;
    if (range.location < 0 || range.length < 1 || range.end() > snapshot.value.size())
        return std::nullopt;
    const qsizetype start = boundaryAtOrBefore(snapshot.value, range.location);
    const qsizetype end = boundaryAtOrAfter(snapshot.value, range.end());
    return snapshot.value.mid(start, end - start);
}

std::optional<QString> InputStateMachine::typedTextBetweenSnapshots(
    const std::optional<AccessibilityTextSnapshot> &initial,
    const std::optional<AccessibilityTextSnapshot> &final)
{
    if (!final)
        return std::nullopt;
    if (initial) {
        const auto inserted = insertedBetween(*initial, *final);
        if (inserted && !inserted->trimmed().isEmpty())
            return inserted;
    }
    if (const auto selection = snapshotSelection(*final); selection && !selection->trimmed().isEmpty())
        return selection->trimmed();
    // The whole field is the request only when both states were read and nothing was typed:
    // without the first one, the field says nothing of what the request is.
    if (initial && !final->value.trimmed().isEmpty())
        return final->value;
    return std::nullopt;
}

bool InputStateMachine::isASCIIOnly(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

std::optional<InputStateMachine::TypedInput>
InputStateMachine::resolveTypedInput(const std::optional<AccessibilityTextSnapshot> &final,
                                     const std::optional<QString> &selection,
                                     const std::optional<AccessibilityTextSnapshot> &initial)
{
    if (final && initial) {
        const auto inserted = insertedBetween(*initial, *final);
        if (inserted && !inserted->trimmed().isEmpty())
            return TypedInput{*inserted, graphemeCount(*inserted)};
    }
    if (selection && !selection->trimmed().isEmpty())
        return TypedInput{selection->trimmed(), std::nullopt};
    if (final) {
        if (const auto own = snapshotSelection(*final); own && !own->trimmed().isEmpty())
            return TypedInput{own->trimmed(), std::nullopt};
    }
    return std::nullopt;
}

ReplacementStrategy InputStateMachine::replacementStrategyFor(const QString &text,
                                                              const std::optional<QString> &selection,
                                                              std::optional<qsizetype> typedCount)
{
    ReplacementStrategy strategy;
    if (selection && !selection->isEmpty()) {
        strategy.method = ReplacementStrategy::Method::replaceSelection;
        return strategy;
    }
    strategy.method = ReplacementStrategy::Method::deleteChars;
    strategy.deleteCharCount = typedCount ? int64_t(*typedCount) : int64_t(graphemeCount(text));
    return strategy;
}

bool InputStateMachine::shouldLearnInput(const QString &input, bool inputMethodActive)
{
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty())
        return false;
    return !(inputMethodActive && isASCIIOnly(trimmed));
}

QCoro::Task<bool> InputStateMachine::isInputMethodActive()
{
    co_return co_await m_inputMethodProbe.isInputMethodActive();
}

// ---- The input decision and the composition wait ----

QCoro::Task<std::optional<InputStateMachine::InputDecision>>
InputStateMachine::decideInput(std::optional<AccessibilityTextSnapshot> final,
                               std::optional<AccessibilityTextSnapshot> initial, CapturedContext &context,
                               std::optional<QString> clipboardText, QString requestText,
                               bool inputMethodActive, QUuid taskID, CancellationToken token, bool *stale)
{
    *stale = false;
    const QString trimmedRequest = requestText.trimmed();

    // The selection: the context's, else the snapshot's (even when it trims to nothing), else
    // the clipboard copy.
    std::optional<QString> snapshotSel;
    if (final) {
        if (const auto own = snapshotSelection(*final))
            snapshotSel = own->trimmed();
    }
    std::optional<QString> selection = context.selection;
    if ((!selection || selection->isEmpty()) && snapshotSel) {
        selection = snapshotSel;
        context.selection = snapshotSel;
    }
    if ((!selection || selection->isEmpty()) && clipboardText) {
        if (const auto copied = trimmedOrNone(*clipboardText)) {
            selection = copied;
            context.selection = copied;
        }
    }
    std::optional<QString> selectionInUse;
    if (selection)
        selectionInUse = selection->trimmed();

    // A request read whole from the field (nothing typed, nothing selected) stands there.
    std::optional<TextRange> requestFieldRange;
    if (final && requestText == final->value)
        requestFieldRange = wholeValueRange(*final);

    bool compositionLikely = false;
    if (!trimmedRequest.isEmpty() && isASCIIOnly(trimmedRequest)) {
        compositionLikely = inputMethodActive;
        if (!compositionLikely && final) {
            const auto around = utf16Window(final->value, final->selectedRange, compositionTestRadius);
            compositionLikely = around && !isASCIIOnly(*around);
        }
    }

    if (m_trigger == InputTrigger::floatingInput)
        co_return InputDecision{requestText, std::nullopt, std::nullopt};

    std::optional<TypedInput> candidate = resolveTypedInput(final, selectionInUse, initial);
    const auto requestAsIs = [&]() -> std::optional<InputDecision> {
        if (trimmedRequest.isEmpty())
            return std::nullopt;
        return InputDecision{requestText, std::nullopt, requestFieldRange};
    };

    if (!compositionLikely) {
        if (candidate)
            co_return InputDecision{candidate->text, candidate->typedCount, std::nullopt};
        co_return requestAsIs();
    }
    if (candidate && !isASCIIOnly(candidate->text))
        co_return InputDecision{candidate->text, candidate->typedCount, std::nullopt};

    // The composition wait: give the input method time to commit its text.
    std::optional<AccessibilityTextSnapshot> latest = final;
    for (const int pauseMs : compositionPausesMs) {
        (void)co_await m_queue->pause(pauseMs, token);
        if (!isCurrentTask(taskID, token)) {
            *stale = true;
            co_return std::nullopt;
        }
        std::optional<AccessibilityTextSnapshot> fresh;
        if (m_accessibility.isTrusted()) {
            fresh = co_await m_contextCapturer.fetchFocusedTextSnapshot();
            if (fresh)
                latest = fresh;
        }
        if (!isCurrentTask(taskID, token)) {
            *stale = true;
            co_return std::nullopt;
        }
        std::optional<QString> passSelection = selectionInUse;
        if (m_accessibility.isTrusted()) {
            std::optional<QString> freshSelection;
            if (const auto read = co_await m_contextCapturer.getSelectedText())
                freshSelection = read->trimmed();
            if ((!selectionInUse || selectionInUse->isEmpty()) && freshSelection && !freshSelection->isEmpty()) {
                selectionInUse = freshSelection;
                context.selection = freshSelection;
            }
            if (freshSelection)
                passSelection = freshSelection;
        }
        const auto r = resolveTypedInput(fresh, passSelection, initial);
        if (r) {
            if (!isASCIIOnly(r->text.trimmed()))
                co_return InputDecision{r->text, r->typedCount, std::nullopt};
            if (!candidate)
                candidate = r;
        }
    }

    if (candidate && !isASCIIOnly(candidate->text))
        co_return InputDecision{candidate->text, candidate->typedCount, std::nullopt};
    if (latest) {
        if (const auto range = utf16WindowRange(latest->value, latest->selectedRange, endWindowRadius)) {
            const QString w = latest->value.mid(range->location, range->length);
            if (!w.trimmed().isEmpty() && !isASCIIOnly(w.trimmed()))
                co_return InputDecision{w, std::nullopt,
                                        TextRange{latest->valueOffset + range->location, range->length}};
        }
    }
    if (candidate)
        co_return InputDecision{candidate->text, candidate->typedCount, std::nullopt};
    co_return requestAsIs();
}

// ---- The text road ----

QCoro::Task<std::pair<GenerationResult, int>>
InputStateMachine::withRetry(QUuid taskID, CancellationToken token, int maxAttempts, qint64 stepNanoseconds,
                             std::function<QCoro::Task<GenerationResult>()> operation)
{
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
        const qint64 pauseMs = stepNanoseconds * (attempt + 1) / 1000000;
        (void)co_await m_queue->pause(int(pauseMs), token);
    }
    throw CancelledError(); // maxAttempts < 1
}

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
        bool stale = false;
        decision = co_await decideInput(final, initial, context, clipboardText, requestText, inputMethodActive,
                                        taskID, token, &stale);
        if (stale)
            co_return;
        // A request read from the field is replaced where it stands only when no keys were
        // typed that the field does not show.
        if (decision && (unproven || (trusted && trigger == InputTrigger::text && !trimmedInput.isEmpty() && !decision->typedCount)))
            decision->placement = InputDecision::Placement::atCaret;
        // Deletes go back from the caret: a request found elsewhere in the field (the caret
        // moved on after it was typed) is not what they would remove.
        if (decision && decision->placement == InputDecision::Placement::asDecided && decision->typedCount
            && *decision->typedCount > 0 && final && !endsAtCaret(*final, decision->text))
            decision->placement = InputDecision::Placement::atCaret;
    }

    // 6. Empty request.
    if (!decision || decision->text.trimmed().isEmpty()) {
        log(QStringLiteral("Empty input detected, skipping processing"));
        if (m_processingTaskID == taskID)
            resetNow();
        co_return;
    }
    const QString resolvedInput = decision->text;

    // 7. Prompt sections.
    context.inputBuffer = resolvedInput;
    const std::optional<QString> userVoice = adaptivePromptIfEnabled();
    std::optional<QString> userStyle;
    if (m_storageManager.settings().enableLocalLearning && !userVoice)
        userStyle = m_historyManager.styleSummary(m_storageManager.settings().maxHistoryEntries);

    // 8. AI request.
    std::pair<GenerationResult, int> answer;
    try {
        answer = co_await withRetry(taskID, token, 3, 350000000, [&]() -> QCoro::Task<GenerationResult> {
            return m_aiService.process(resolvedInput, context, userStyle, profileLanguageStyle(),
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
    co_await writeAnswer(std::move(answer.first), answer.second, requestText, resolvedInput, *decision, context,
                         transcriptInserted, inputMethodActive, taskID, token);
}

QCoro::Task<> InputStateMachine::writeAnswer(GenerationResult result, int retries, QString requestText,
                                             QString resolvedInput, InputDecision decision, CapturedContext context,
                                             bool transcriptInserted, bool inputMethodActive, QUuid taskID,
                                             CancellationToken token)
{
    const std::optional<InputTrigger> trigger = m_trigger;
    std::optional<qsizetype> typedCount = decision.typedCount;
    std::optional<TextRange> requestRange = decision.fieldRange;
    std::optional<QString> selection = context.selection;
    if (trigger == InputTrigger::floatingInput || (trigger == InputTrigger::voice && !transcriptInserted)
        || decision.placement == InputDecision::Placement::atCaret) {
        typedCount = 0;
        requestRange.reset();
    }
    if (decision.placement == InputDecision::Placement::typedByKeys) {
        // Typing replaced any selection there was: one now is not the request's.
        selection.reset();
        requestRange.reset();
    }
    const ReplacementStrategy strategy = replacementStrategyFor(requestText, selection, typedCount);
    const bool deleting = strategy.method == ReplacementStrategy::Method::deleteChars;
    // A request read from the field (not typed) is replaced where it stands, never by Deletes
    // from wherever the caret is.
    const std::optional<TextRange> replaceRange = deleting && !typedCount ? requestRange : std::nullopt;
    const QUuid entryID = QUuid::createUuid();

    // The answer goes where the request came from, or nowhere.
    if (!co_await writeTargetFocused(taskID)) {
        if (isCurrentTask(taskID, token))
            leaveAnswerUnwritten(result, context, resolvedInput, retries, Unwritten::windowChanged, taskID);
        co_return;
    }

    QString outputText;
    std::optional<QString> outputImagePath;
    try {
        if (result.imageData) {
            outputImagePath = m_historyManager.saveHistoryImage(*result.imageData, entryID);
            std::exception_ptr failure;
            try {
                // Checked before anything is deleted, with the writer's own reader.
                if (ImageFormats::decode(*result.imageData).isNull())
                    throw OutputWriterError(OutputWriterError::Case::invalidImageData);
                qint64 n = 0;
                if (replaceRange) {
                    (void)co_await m_outputWriter.selectRange(*replaceRange);
                } else if (deleting) {
                    n = strategy.deleteCharCount.value_or(graphemeCount(requestText));
                }
                // Once the first Delete is sent the request is going: the image follows
                // whatever happens meanwhile.
                const CancellationToken writing = n > 0 ? CancellationToken() : token;
                for (qint64 i = 0; i < n; ++i) {
                    m_keySynthesizer.send(KeyAction::deleteBackward);
                    (void)co_await m_queue->pause(imageDeletePauseMs, writing);
                }
                if (n > 0)
                    (void)co_await m_queue->pause(imageAfterDeletesMs, writing);
                if (writing.isCancelled())
                    throw CancelledError();
                std::exception_ptr writeFailure;
                try {
                    outputText = co_await m_outputWriter.writeImage(*result.imageData, writing);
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
                if (outputImagePath)
                    m_historyManager.discardHistoryImage(*outputImagePath);
                if (failure)
                    std::rethrow_exception(failure);
                co_return;
            }
        } else if (result.text) {
            if (replaceRange)
                co_await m_outputWriter.replaceRange(*result.text, *replaceRange, token);
            else
                co_await m_outputWriter.write(*result.text, strategy, graphemeCount(requestText), token);
            if (!isCurrentTask(taskID, token))
                co_return;
            outputText = *result.text;
        } else {
            if (!isCurrentTask(taskID, token))
                co_return;
            outputText = QStringLiteral("[Image Generated]");
        }
    } catch (...) {
        handleRoadError(std::current_exception(), taskID);
        co_return;
    }

    HistoryEntry entry = answeredEntry(result, context, resolvedInput, retries);
    entry.id = entryID;
    entry.outputText = outputText;
    entry.outputImagePath = outputImagePath;
    m_historyManager.addEntry(entry);

    if (shouldLearnInput(resolvedInput, inputMethodActive))
        m_adaptivePromptLearner.recordInput(resolvedInput);

    co_await completeAndHold(taskID, holdMs, token);
}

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
    } catch (const ProcessingError &e) {
        return e.description();
    } catch (const OutputWriterError &e) {
        return e.description();
    } catch (const PollinationsError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Unknown error");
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
