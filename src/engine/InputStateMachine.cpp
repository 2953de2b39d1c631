#include "engine/InputStateMachine.h"

#include "engine/MainQueue.h"

namespace tessaryn {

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
    if (!m_queue) {
        m_ownQueue = std::make_unique<QtMainQueue>(this);
        m_queue = m_ownQueue.get();
    }
}

InputStateMachine::~InputStateMachine() { *m_alive = false; }

QString InputStateMachine::activeTriggerName() const
{
    return m_activeTrigger ? inputTriggerName(*m_activeTrigger) : QString();
}

void InputStateMachine::bindSpeechRecognizer(SpeechRecognizer &recognizer) { m_speechRecognizer = &recognizer; }
void InputStateMachine::startTextInput() {}
void InputStateMachine::commitTextInput() {}
void InputStateMachine::submitFloatingInput(const QString &) {}
void InputStateMachine::toggleVoiceInput() {}
void InputStateMachine::toggleVoiceDictation() {}
void InputStateMachine::startAutoReply() {}
void InputStateMachine::startVideoRecording() {}
void InputStateMachine::stopVideoRecording() {}
void InputStateMachine::startProcessingTask(Operation) {}
void InputStateMachine::finishProcessingTask(const QUuid &) {}
bool InputStateMachine::isCurrentTask(const QUuid &, const CancellationToken &) const { return false; }
QCoro::Task<> InputStateMachine::processTextInput(QString, std::optional<AccessibilityTextSnapshot>, QUuid,
                                                  CancellationToken, bool)
{
    co_return;
}
QCoro::Task<std::pair<GenerationResult, int>>
InputStateMachine::withRetry(QUuid, CancellationToken, int, qint64, std::function<QCoro::Task<GenerationResult>()>)
{
    co_return std::pair<GenerationResult, int>{};
}
void InputStateMachine::cancelProcessing() {}
void InputStateMachine::cancelInteraction() {}
void InputStateMachine::resetToIdle() {}
void InputStateMachine::handleKeyDown(const KeyEvent &) {}
bool InputStateMachine::canStartInteraction() { return false; }
std::optional<QString> InputStateMachine::adaptivePromptIfEnabled() const { return {}; }
std::optional<QString> InputStateMachine::profileLanguageStyle() const { return {}; }
std::optional<QString> InputStateMachine::profileSystemPrompt() const { return {}; }
std::optional<QString> InputStateMachine::characterDiff(const QString &, const QString &, qsizetype) { return {}; }
std::optional<QString> InputStateMachine::utf16Window(const QString &, const std::optional<TextRange> &, qsizetype) { return {}; }
std::optional<TextRange> InputStateMachine::utf16WindowRange(const QString &, const std::optional<TextRange> &, qsizetype) { return {}; }
std::optional<QString> InputStateMachine::insertedBetween(const AccessibilityTextSnapshot &, const AccessibilityTextSnapshot &) { return {}; }
std::optional<QString> InputStateMachine::typedTextBetweenSnapshots(const std::optional<AccessibilityTextSnapshot> &,
                                                                    const std::optional<AccessibilityTextSnapshot> &) { return {}; }
bool InputStateMachine::isASCIIOnly(const QString &) { return true; }
std::optional<InputStateMachine::TypedInput>
InputStateMachine::resolveTypedInput(const std::optional<AccessibilityTextSnapshot> &, const std::optional<QString> &,
                                     const std::optional<AccessibilityTextSnapshot> &) { return {}; }
ReplacementStrategy InputStateMachine::replacementStrategyFor(const QString &, const std::optional<QString> &,
                                                              std::optional<qsizetype>) { return {}; }
bool InputStateMachine::shouldLearnInput(const QString &, bool) { return false; }
std::optional<QString> InputStateMachine::snapshotSelection(const AccessibilityTextSnapshot &) { return {}; }
QCoro::Task<bool> InputStateMachine::isInputMethodActive() { co_return false; }

} // namespace tessaryn
