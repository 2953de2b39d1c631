// Auto-reply: one press answers the selection (or what the window shows) and pastes the
// answer at the caret.

#include "engine/InputStateMachine.h"

#include "ai/TessarynAIService.h"
#include "engine/ContextCapturer.h"
#include "engine/MainQueue.h"
#include "engine/OutputWriter.h"
#include "model/AppSettings.h"
#include "model/HistoryEntry.h"
#include "model/HistoryManager.h"
#include "model/Log.h"
#include "model/StorageManager.h"
#include "platform/Accessibility.h"

#include <QDateTime>
#include <QPointer>

namespace tessaryn {

namespace {

constexpr std::chrono::milliseconds pastePause{50};
constexpr std::chrono::milliseconds autoReplyHold{2000};

const QString &replyToSelectionPrompt()
{
    static const QString prompt = QStringLiteral("请直接输出回复正文，不要加前缀或解释：\n");
    return prompt;
}

const QString &replyToContextPrompt()
{
    static const QString prompt = QStringLiteral("请根据当前上下文直接输出一条合适的回复正文，不要加前缀或解释。");
    return prompt;
}

} // namespace

void InputStateMachine::startAutoReply()
{
    // The reply reads no field state of its own start: whatever the snapshot holds stays.
    const StartRule rule{true, StartRule::Snapshot::kept, false};
    if (!acceptStart(InputState::processing(), InputTrigger::autoReply, rule))
        return;
    // Until its state is shown, a reset meant for the interaction before it must not end it.
    post([this] {
        --m_pendingBegins;
        writeCurrentState(InputState::processing());
        writeActiveTrigger(InputTrigger::autoReply);
    });
    launch(&InputStateMachine::processAutoReply);
}

QCoro::Task<> InputStateMachine::processAutoReply(QUuid taskID, CancellationToken token)
{
    QPointer<InputStateMachine> self(this);
    if (!isCurrentTask(taskID, token))
        co_return;
    co_await noteWriteTarget(taskID);
    if (!self || !isCurrentTask(taskID, token))
        co_return;
    CapturedContext context = co_await m_contextCapturer.captureContext(QString(), true);
    if (!self || !isCurrentTask(taskID, token))
        co_return;

    QString selection;
    if (context.selection)
        selection = context.selection->trimmed();
    // (No conditional expression of temporaries here: GCC 12 destroys them twice in coroutines.)
    QString prompt = replyToContextPrompt();
    if (!selection.isEmpty())
        prompt = replyToSelectionPrompt() + selection;
    const AppSettings &settings = m_storageManager.settings();
    std::optional<QString> userStyle;
    if (settings.enableLocalLearning)
        userStyle = m_historyManager.styleSummary(settings.maxHistoryEntries);

    std::pair<GenerationResult, int> answer;
    std::exception_ptr failure;
    try {
        answer = co_await withRetry(taskID, token, aiRetry, [&]() -> QCoro::Task<GenerationResult> {
            return m_aiService.process(prompt, context, userStyle, profileLanguageStyle(),
                                       profileSystemPrompt(), adaptivePromptIfEnabled(),
                                       m_storageManager.settings().enableImagePromptEnhancement, token);
        });
        if (!self)
            co_return;
        if (!isCurrentTask(taskID, token))
            co_return;
        if (answer.first.text) {
            (void)co_await m_queue->pause(pastePause, token);
            if (!self || !isCurrentTask(taskID, token))
                co_return;
            const bool focused = co_await writeTargetFocused(taskID);
            if (!self || !isCurrentTask(taskID, token))
                co_return;
            // The answer goes after a selection in the field, never over it: the message being
            // answered stays. A selection that is known but cannot be read or left keeps the
            // answer off the field (a terminal's paste never replaces its selection).
            bool selectionKept = true;
            if (focused && !m_outputWriter.frontmostIsTerminal()) {
                std::optional<AccessibilityTextSnapshot> snapshot;
                if (m_accessibility.isTrusted()) {
                    snapshot = co_await m_contextCapturer.fetchFocusedTextSnapshot();
                    if (!self || !isCurrentTask(taskID, token))
                        co_return;
                }
                if (snapshot && snapshot->selectedRange && snapshot->selectedRange->length > 0) {
                    const TextRange end{snapshot->valueOffset + snapshot->selectedRange->end(), 0};
                    selectionKept = co_await m_outputWriter.selectRange(end);
                    if (!self || !isCurrentTask(taskID, token))
                        co_return;
                } else if (!snapshot) {
                    selectionKept = selection.isEmpty();
                }
            }
            if (!focused || !selectionKept) {
                leaveAnswerUnwritten(answer.first, context, selection, answer.second,
                                     focused ? Unwritten::selectionUnreadable : Unwritten::windowChanged, taskID);
                co_return;
            }
            co_await m_outputWriter.paste(*answer.first.text, token);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (roadStops(self, failure, taskID, token, QStringLiteral("Error processing auto reply: ")))
        co_return;

    const GenerationResult &result = answer.first;
    HistoryEntry entry = answeredEntry(result, context, selection, answer.second);
    if (!result.decisionObject)
        entry.intent = QStringLiteral("reply");
    entry.outputText = QStringLiteral("[Auto Reply]");
    if (result.text)
        entry.outputText = *result.text;
    m_historyManager.addEntry(entry);

    co_await completeAndHold(taskID, autoReplyHold, token);
}

} // namespace tessaryn
