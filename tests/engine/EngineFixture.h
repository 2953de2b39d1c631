#pragma once

#include "ai/AdaptivePromptLearner.h"
#include "ai/PollinationsService.h"
#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"
#include "engine/ContextCapturer.h"
#include "engine/InputStateMachine.h"
#include "engine/OutputWriter.h"
#include "engine/WindowVideoRecorder.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeInputMethodProbe.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeMainQueue.h"
#include "support/FakeScreenCapture.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"
#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

namespace tessaryn::test {

// The whole engine on the fake desktop: one focused text field that reacts to the keys the
// engine sends (BackSpace deletes the character before the caret, paste inserts the clipboard
// at the caret), the real pipeline against a loopback provider, and a stepped main queue.
class EngineFixture : public ::testing::Test {
protected:
    static constexpr const char *chatPath = "/pollinations/v1/chat/completions";

    EngineFixture()
    {
        workspace.frontmost = FakeWorkspace::editor();
        capturer.screenshotMode = ScreenshotMode::none;
        keys.onSend = [this](KeyAction action) { playField(action); };
    }

    void SetUp() override { server.on("POST", chatPath, Reply::chat(QStringLiteral("ANSWER"))); }

    // The focused field holds text with the caret (or selection) given.
    AccessibleElement field(const QString &text, std::optional<TextRange> selection = std::nullopt)
    {
        m_field = accessibility.addFocusedTextField(text, selection.value_or(TextRange{text.size(), 0}));
        return *m_field;
    }
    FakeElement &fieldElement() { return accessibility.element(*m_field); }
    QString fieldText() { return m_field ? fieldElement().value.value_or(QString()) : QString(); }
    // The user types at the caret.
    void type(const QString &text)
    {
        FakeElement &el = fieldElement();
        const TextRange sel = el.selection.value_or(TextRange{el.value->size(), 0});
        el.value->replace(sel.location, sel.length, text);
        el.selection = TextRange{sel.location + text.size(), 0};
    }

    // Steps the queue and the event loop until done() holds (bounded by wall time).
    bool drive(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            if (queue.runOneTurn() == 0)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    bool settled() { return machine.currentState().is(InputState::Kind::idle) && !machine.processingTaskID(); }
    InputState::Kind state() const { return machine.currentState().kind; }

    int chatRequests() const
    {
        int n = 0;
        for (const auto &r : server.requests())
            n += r.method == "POST" && r.path == chatPath;
        return n;
    }
    QString lastRequestText() const;

    LoopbackServer server;
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    FakeScreenCapture screen;
    FakeInputMethodProbe ime;
    FakeMainQueue queue;
    ContextCapturer capturer{accessibility, workspace, clipboard, keys, screen, ContextCapturerTimings{1, 1, 1000}};
    PollinationsService service{QStringLiteral("pk-default-1234"), QStringLiteral("glm-key-5678"), std::nullopt,
                                QStringLiteral("nv-builtin-9012"), loopbackEndpoints(server), roadTimings()};
    SceneRouter router;
    TessarynAIService ai{service, router};
    OutputWriter writer{accessibility, workspace, clipboard, keys, true, 0.001, OutputWriterTimings{1, 1, 1, 1}};
    HistoryManager history{20};
    StorageManager storage;
    AdaptivePromptLearner learner{storage, service, history};
    WindowVideoRecorder recorder{capturer};
    InputStateMachine machine{capturer, ai, writer, history, storage, learner, recorder,
                              accessibility, ime, keys, &queue};

private:
    void playField(KeyAction action)
    {
        if (!m_field)
            return;
        FakeElement &el = fieldElement();
        if (!el.value)
            return;
        TextRange sel = el.selection.value_or(TextRange{el.value->size(), 0});
        if (action == KeyAction::deleteBackward) {
            if (sel.length > 0) {
                el.value->remove(sel.location, sel.length);
            } else if (sel.location > 0) {
                QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, *el.value);
                finder.setPosition(sel.location);
                const qsizetype start = qMax<qsizetype>(0, finder.toPreviousBoundary());
                el.value->remove(start, sel.location - start);
                sel.location = start;
            }
            el.selection = TextRange{sel.location, 0};
        } else if (action == KeyAction::paste) {
            const QString text = clipboard.text().value_or(QString());
            el.value->replace(sel.location, sel.length, text);
            el.selection = TextRange{sel.location + text.size(), 0};
        }
    }

    std::optional<AccessibleElement> m_field;
};

} // namespace tessaryn::test
