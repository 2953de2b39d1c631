#include "EngineFixture.h"

#include "engine/SpeechRecognizer.h"
#include "model/AppSettings.h"
#include "support/FakeSpeechEngine.h"
#include "support/ImageBytes.h"

#include <QJsonArray>

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

constexpr const char *nvidiaPath = "/nvidia/v1/chat/completions";

// The engine with a scripted recognizer: voice input, dictation, auto-reply and window video.
class SpokenRoadsTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        settings([](AppSettings &s) {
            s.enableImagePromptEnhancement = false;
            s.voiceInputSilenceTimeoutSeconds = 0;
            s.voiceDictationSilenceTimeoutSeconds = 0;
        });
        machine.bindSpeechRecognizer(recognizer);
    }
    void settings(const std::function<void(AppSettings &)> &change)
    {
        AppSettings s = storage.settings();
        change(s);
        storage.setSettings(s);
    }
    // The session of the recording the recognizer started last.
    quint64 session() const
    {
        for (auto it = engine->calls.rbegin(); it != engine->calls.rend(); ++it)
            if (it->startsWith("start "))
                return it->mid(6).toULongLong();
        return 0;
    }
    void say(const QString &text)
    {
        engine->partial(session(), text);
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            queue.runOneTurn();
        }
    }
    // Steps the queue and, every turn, the recognizer's posted writes (bounded by wall time).
    bool run(const std::function<bool()> &until)
    {
        QElapsedTimer timer;
        timer.start();
        while (!until()) {
            if (timer.elapsed() > 5000)
                return false;
            queue.runOneTurn();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        return true;
    }
    bool done()
    {
        return run([&] { return state() == Kind::completed || state() == Kind::error || settled(); });
    }
    QStringList requestTexts(const char *path) const
    {
        QStringList out;
        for (const auto &r : server.requests()) {
            if (r.path != path)
                continue;
            const QJsonValue content = r.json().value("messages").toArray().last().toObject().value("content");
            if (content.isString())
                out.append(content.toString());
            for (const QJsonValue &part : content.toArray())
                if (part.toObject().value("type") == QStringLiteral("text"))
                    out.append(part.toObject().value("text").toString());
        }
        return out;
    }
    int imagesIn(const char *path) const
    {
        int n = -1;
        for (const auto &r : server.requests()) {
            if (r.path != path)
                continue;
            n = 0;
            const QJsonValue content = r.json().value("messages").toArray().last().toObject().value("content");
            for (const QJsonValue &part : content.toArray())
                n += part.toObject().value("type") == QStringLiteral("image_url");
        }
        return n;
    }

    std::shared_ptr<FakeSpeechEngine> engine = std::make_shared<FakeSpeechEngine>();
    SpeechRecognizer recognizer{engine};
    LogCapture logs;
};

} // namespace

// Dictation types the final transcript, also when it comes after the stop and whether the AI
// is on or off; without a final result the last partial one is typed.
TEST_F(SpokenRoadsTest, DictationTypesTheFinalTranscript)
{
    const struct {
        const char *name;
        bool ai;
        std::optional<QString> final;
        QString typed;
    } cases[] = {
        {"final after the stop", true, QStringLiteral("one two three"), "one two three"},
        {"AI off", false, QStringLiteral("one two three"), "one two three"},
        {"no final: last partial", true, std::nullopt, "one two"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settings([&](AppSettings &s) { s.enableAI = c.ai; });
        field(QStringLiteral("Hello "));
        engine->finalOnFinish = c.final;
        machine.toggleVoiceDictation();
        queue.runOneTurn();
        EXPECT_EQ(state(), Kind::listeningVoice);
        say(QStringLiteral("one two"));
        EXPECT_EQ(machine.currentTranscript(), "one two");
        machine.toggleVoiceDictation();
        ASSERT_TRUE(done());
        EXPECT_EQ(state(), Kind::completed);
        EXPECT_EQ(fieldText(), "Hello " + c.typed);
        ASSERT_TRUE(drive([&] { return settled(); }));
        EXPECT_EQ(chatRequests(), 0);
    }
    EXPECT_TRUE(history.entries().isEmpty());
}

// A turn that hears nothing ends by its silence timer and returns to idle without an error;
// with a time-out of 0 it only ends by its toggle.
TEST_F(SpokenRoadsTest, SilenceEndsATurnWithoutSpeech)
{
    const struct {
        bool dictation;
        const char *line;
    } cases[] = {
        {true, "[StateMachine] No dictation transcript to insert"},
        {false, "[StateMachine] No voice transcript to process"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        settings([&](AppSettings &s) {
            s.voiceDictationSilenceTimeoutSeconds = c.dictation ? 2.0 : 0;
            s.voiceInputSilenceTimeoutSeconds = c.dictation ? 0 : 3.0;
        });
        field(QStringLiteral("x"));
        c.dictation ? machine.toggleVoiceDictation() : machine.toggleVoiceInput();
        ASSERT_TRUE(drive([&] { return settled() && logs.contains(c.line); }));
        EXPECT_TRUE(logs.contains(c.line));
        EXPECT_FALSE(machine.lastError());
        EXPECT_EQ(fieldText(), "x");
        EXPECT_EQ(engine->calls.filter("finish").size(), engine->calls.filter("start").size());
    }
    // No timer: the turn still listens when nothing is left to run.
    settings([](AppSettings &s) { s.voiceDictationSilenceTimeoutSeconds = 0; });
    machine.toggleVoiceDictation();
    drive([] { return false; }, 50);
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::listeningVoice);
    machine.toggleVoiceInput(); // the other toggle does nothing
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::listeningVoice);
    machine.cancelInteraction();
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::idle);
}

// Each non-blank partial restarts the silence countdown; a blank one does not.
TEST_F(SpokenRoadsTest, SpeechRestartsTheSilenceTimer)
{
    settings([](AppSettings &s) { s.voiceDictationSilenceTimeoutSeconds = 2.0; });
    field(QString());
    engine->finalOnFinish = QStringLiteral("hello there");
    // The recognizer's partials as the subscription hands them over, on the virtual clock.
    queue.at(500, [&] { machine.handleTranscriptUpdate(QStringLiteral("  \n")); });
    queue.at(1500, [&] { machine.handleTranscriptUpdate(QStringLiteral("hello")); });
    machine.toggleVoiceDictation();
    queue.runOneTurn();
    ASSERT_TRUE(done());
    EXPECT_EQ(fieldText(), "hello there");
    // The first countdown was cancelled by "hello", not by the blank partial.
    EXPECT_EQ(queue.pauses.count(2000), 2);
}

// Voice input types the transcript, then asks the model and replaces it with the answer; the
// user's earlier text stays.
TEST_F(SpokenRoadsTest, VoiceInputEndsWithTheAnswer)
{
    field(QStringLiteral("Note: "));
    engine->finalOnFinish = QStringLiteral("what is two plus two");
    machine.toggleVoiceInput();
    queue.runOneTurn();
    say(QStringLiteral("what is two"));
    machine.toggleVoiceInput();
    ASSERT_TRUE(done());
    EXPECT_EQ(state(), Kind::completed);
    EXPECT_EQ(fieldText(), "Note: ANSWER");
    ASSERT_EQ(requestTexts(chatPath).size(), 1);
    EXPECT_TRUE(requestTexts(chatPath).first().startsWith("what is two plus two"));
    ASSERT_EQ(history.entries().size(), 1);
    EXPECT_EQ(history.entries().first().inputText, "what is two plus two");
}

// A transcript that never shows in the field is not taken as typed: the request is the
// transcript, never the whole field, and nothing of the field is deleted.
TEST_F(SpokenRoadsTest, ATranscriptThatDidNotLandDeletesNothing)
{
    field(QStringLiteral("Keep this whole text"));
    keys.onSend = [](KeyAction) {}; // the application ignores the paste
    engine->finalOnFinish = QStringLiteral("summarise");
    machine.toggleVoiceInput();
    queue.runOneTurn();
    machine.toggleVoiceInput();
    ASSERT_TRUE(done());
    ASSERT_EQ(requestTexts(chatPath).size(), 1);
    EXPECT_TRUE(requestTexts(chatPath).first().startsWith("summarise"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0);
    EXPECT_EQ(fieldText(), "Keep this whole text");
}

TEST_F(SpokenRoadsTest, VoiceInputNeedsTheAIAndARecognizer)
{
    settings([](AppSettings &s) { s.enableAI = false; });
    machine.toggleVoiceInput();
    queue.runUntilIdle();
    EXPECT_EQ(machine.currentState(), InputState::error("AI is disabled"));
    EXPECT_TRUE(engine->calls.isEmpty());

    settings([](AppSettings &s) { s.enableAI = true; });
    engine->startError = SpeechEngine::StartError::noInputDevice;
    machine.toggleVoiceInput();
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::error);
    EXPECT_TRUE(logs.contains("[StateMachine] Failed to start voice recording: "));
}

// Auto-reply answers the selected message and adds the answer after it; without a selection
// it answers the context. The screenshot follows the settings.
TEST_F(SpokenRoadsTest, AutoReplyKeepsTheMessage)
{
    const struct {
        const char *name;
        QString text;
        std::optional<TextRange> selection;
        ScreenshotMode screenshot;
        QString prompt;
        QString after;
    } cases[] = {
        {"selection", "Dear Bob, lunch today?", TextRange{0, 22}, ScreenshotMode::none,
         QStringLiteral("请直接输出回复正文，不要加前缀或解释：\nDear Bob, lunch today?"), "Dear Bob, lunch today?ANSWER"},
        {"no selection", "Hi ", std::nullopt, ScreenshotMode::fullScreen,
         QStringLiteral("请根据当前上下文直接输出一条合适的回复正文，不要加前缀或解释。"), "Hi ANSWER"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        capturer.screenshotMode = c.screenshot;
        screen.display = FakeScreenCapture::solid(64, 48, Qt::blue);
        field(c.text, c.selection);
        machine.startAutoReply();
        ASSERT_TRUE(done());
        EXPECT_EQ(state(), Kind::completed);
        EXPECT_EQ(fieldText(), c.after);
        ASSERT_FALSE(requestTexts(chatPath).isEmpty());
        EXPECT_TRUE(requestTexts(chatPath).last().startsWith(c.prompt)) << requestTexts(chatPath).last().toStdString();
        EXPECT_EQ(imagesIn(chatPath) > 0, c.screenshot != ScreenshotMode::none);
        EXPECT_EQ(history.entries().first().inputText, c.selection ? c.text : QString());
        ASSERT_TRUE(drive([&] { return settled(); }));
    }
}

// The video road: the NVIDIA request carries at most 4 frames; its failure falls back to a
// vision model with the newest frame; no frames is an error; the question is only what was
// typed during the recording.
TEST_F(SpokenRoadsTest, VideoRoad)
{
    server.on("POST", nvidiaPath, Reply::chat(QStringLiteral("VIDEO ANSWER")));
    QList<QByteArray> frames;
    for (int i = 0; i < 10; ++i)
        frames.append(encodedImage("JPEG", QSize(8 + i, 6)));
    const auto ask = [&](QList<QByteArray> f) {
        machine.startProcessingTask([&, f](QUuid id, CancellationToken token) {
            return machine.processVideoInput(QString(), f, id, token);
        });
        return done();
    };

    field(QStringLiteral("Existing text"));
    machine.startVideoRecording();
    queue.runOneTurn();
    EXPECT_EQ(state(), Kind::recordingVideo);
    type(QStringLiteral("what happens?"));
    ASSERT_TRUE(ask(frames));
    EXPECT_EQ(imagesIn(nvidiaPath), 4);
    EXPECT_TRUE(requestTexts(nvidiaPath).last().startsWith("what happens?"));
    EXPECT_EQ(fieldText(), "Existing textVIDEO ANSWER");
    EXPECT_EQ(history.entries().first().intent, "video");
    ASSERT_TRUE(drive([&] { return settled(); }));

    // Nothing typed: the fallback question, the answer at the caret, nothing deleted.
    server.on("POST", nvidiaPath, Reply::text(500, "down"));
    server.clearRequests();
    field(QStringLiteral("Keep me"));
    machine.startVideoRecording();
    queue.runOneTurn();
    ASSERT_TRUE(ask(frames));
    EXPECT_EQ(state(), Kind::completed);
    EXPECT_EQ(fieldText(), "Keep meANSWER");
    EXPECT_TRUE(requestTexts(chatPath).last().startsWith("Describe the video."));
    EXPECT_EQ(imagesIn(chatPath), 1);
    ASSERT_TRUE(drive([&] { return settled(); }));

    machine.startProcessingTask([&](QUuid id, CancellationToken token) {
        return machine.processVideoInput(QString(), {}, id, token);
    });
    ASSERT_TRUE(run([&] { return state() == Kind::error; }));
    EXPECT_TRUE(logs.contains("Error processing video input: Generation failed: No video frames captured"));
    EXPECT_EQ(machine.currentState(), InputState::error("Generation failed: No video frames captured"));
}

TEST(FramesForModel, SpreadEvenlyWithFirstAndLast)
{
    QList<QByteArray> frames;
    for (int i = 0; i < 24; ++i)
        frames.append(QByteArray::number(i));
    const auto picked = [&](int n, int limit) {
        QStringList out;
        for (const QByteArray &f : InputStateMachine::framesForModel(frames.mid(0, n), limit))
            out.append(QString::fromLatin1(f));
        return out.join(',');
    };
    EXPECT_EQ(picked(24, 4), "0,8,15,23");
    EXPECT_EQ(picked(10, 4), "0,3,6,9");
    EXPECT_EQ(picked(5, 4), "0,1,3,4");
    EXPECT_EQ(picked(3, 4), "0,1,2");
    EXPECT_EQ(picked(24, 24).count(',') + 1, 24);
}

// Voice input over a selection or into the middle of text, with a transcript that shares
// letters with the text around it, lands: the answer replaces the transcript.
TEST_F(SpokenRoadsTest, VoiceInputLandsOverASelectionAndMidText)
{
    const struct {
        const char *name;
        QString text;
        TextRange selection;
        QString transcript;
        QString after;
    } cases[] = {
        {"over the whole selection", "Thanks for the update", TextRange{0, 21}, "Thanks a lot", "ANSWER"},
        {"before text with its first letters", "then.", TextRange{0, 0}, "tomorrow ", "ANSWERthen."},
        {"over a selection mid-text", "Re: Thanks for the update!", TextRange{4, 21}, "Thanks a lot", "Re: ANSWER!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        field(c.text, c.selection);
        engine->finalOnFinish = c.transcript;
        machine.toggleVoiceInput();
        queue.runOneTurn();
        machine.toggleVoiceInput();
        ASSERT_TRUE(done());
        EXPECT_EQ(state(), Kind::completed);
        EXPECT_EQ(fieldText(), c.after);
        ASSERT_EQ(requestTexts(chatPath).size(), 1);
        EXPECT_TRUE(requestTexts(chatPath).first().startsWith(c.transcript.trimmed())) << requestTexts(chatPath).first().toStdString();
        ASSERT_TRUE(drive([&] { return settled(); }));
    }
}

// A field that cannot be read: no landing is looked for, and the typed transcript is the
// request and is replaced by the answer.
TEST_F(SpokenRoadsTest, VoiceInputIntoAFieldThatCannotBeRead)
{
    field(QString());
    for (const char *read : {"value", "stringForRange", "selectedTextRange"})
        fieldElement().errors.insert(QString::fromLatin1(read), AccessibilityError::failure);
    engine->finalOnFinish = QStringLiteral("hello world");
    machine.toggleVoiceInput();
    queue.runOneTurn();
    machine.toggleVoiceInput();
    ASSERT_TRUE(done());
    EXPECT_FALSE(logs.contains("Voice transcript not found in the field"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 11);
    fieldElement().errors.clear();
    EXPECT_EQ(fieldText(), "ANSWER");
    ASSERT_EQ(requestTexts(chatPath).size(), 1);
    EXPECT_TRUE(requestTexts(chatPath).first().startsWith("hello world"));
}

// The video question is the text typed at the caret, also before text that begins with its
// letters.
TEST_F(SpokenRoadsTest, TheVideoQuestionIsTheTextTypedAtTheCaret)
{
    server.on("POST", nvidiaPath, Reply::chat(QStringLiteral("VIDEO ANSWER")));
    field(QStringLiteral("then."), TextRange{0, 0});
    machine.startVideoRecording();
    queue.runOneTurn();
    type(QStringLiteral("tomorrow "));
    machine.startProcessingTask([&](QUuid id, CancellationToken token) {
        return machine.processVideoInput(QString(), {encodedImage("JPEG", QSize(8, 6))}, id, token);
    });
    ASSERT_TRUE(done());
    ASSERT_FALSE(requestTexts(nvidiaPath).isEmpty());
    EXPECT_TRUE(requestTexts(nvidiaPath).last().startsWith("tomorrow")) << requestTexts(nvidiaPath).last().toStdString();
    EXPECT_EQ(fieldText(), "VIDEO ANSWERthen.");
}

// A voice start, a cancel and a second start during the first load of the speech model: the
// second turn records (the load it waited for opens its recording).
TEST_F(SpokenRoadsTest, ASecondVoiceStartDuringTheModelLoadRecords)
{
    field(QString());
    engine->duringLoad = [&] {
        machine.cancelInteraction();
        machine.toggleVoiceInput();
    };
    machine.toggleVoiceInput();
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::listeningVoice);
    ASSERT_EQ(engine->calls.filter("start ").size(), 1);
    EXPECT_EQ(engine->openSessions.size(), 1);
    say(QStringLiteral("hello"));
    EXPECT_EQ(machine.currentTranscript(), "hello");
    machine.cancelInteraction();
    queue.runUntilIdle();
}

// An auto-reply start counts as a start on its way: a reset meant for the interaction before
// it (the panel's reset after an error) does not end it.
TEST_F(SpokenRoadsTest, AResetInTheTurnOfAnAutoReplyStartLeavesItRunning)
{
    field(QStringLiteral("Hi "));
    machine.startAutoReply();
    machine.resetToIdle();
    EXPECT_EQ(machine.interactionState().kind, Kind::processing);
    ASSERT_TRUE(done());
    EXPECT_EQ(state(), Kind::completed);
    EXPECT_EQ(fieldText(), "Hi ANSWER");
}

// An auto-reply whose selection cannot be read or left never pastes over it; one whose window
// lost the focus pastes nowhere. The answer is on the clipboard and in the history.
TEST_F(SpokenRoadsTest, AnAutoReplyNeverPastesOverASelectionItCannotKeep)
{
    const struct {
        const char *name;
        QStringList failingReads;
        bool focusMoves;
        QString message;
    } cases[] = {
        {"selection not readable", {"value", "stringForRange", "selectedTextRange"}, false,
         "Selection kept: the answer is on the clipboard"},
        {"caret cannot be moved past it", {"setSelectedTextRange"}, false,
         "Selection kept: the answer is on the clipboard"},
        {"the window changed", {}, true, "The window changed: the answer is on the clipboard"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        history.clearHistory();
        workspace.frontmost = FakeWorkspace::editor();
        // While the model answers, the user clicks away (every provider the road may race waits).
        for (const char *path : {chatPath, nvidiaPath, "/api/paas/v4/chat/completions"})
            server.on("POST", path, c.focusMoves ? Reply::stall() : Reply::chat(QStringLiteral("ANSWER")));
        field(QStringLiteral("Dear Bob, lunch today?"), TextRange{0, 22});
        for (const QString &read : c.failingReads)
            fieldElement().errors.insert(read, AccessibilityError::failure);
        machine.startAutoReply();
        if (c.focusMoves) {
            ASSERT_TRUE(run([&] { return chatRequests() > 0; }));
            workspace.frontmost->windowId = 0x500001;
            server.releaseStalls();
        }
        ASSERT_TRUE(run([&] { return state() == Kind::error || state() == Kind::completed; }));
        fieldElement().errors.clear();
        EXPECT_EQ(fieldText(), "Dear Bob, lunch today?");
        EXPECT_EQ(keys.count(KeyAction::paste), 0);
        const QString answer = c.focusMoves ? QStringLiteral("released") : QStringLiteral("ANSWER");
        EXPECT_EQ(clipboard.text(), answer);
        EXPECT_EQ(machine.lastError(), c.message) << machine.lastErrorText().toStdString();
        ASSERT_EQ(history.entries().size(), 1);
        EXPECT_EQ(history.entries().first().outputText, answer);
        machine.resetToIdle();
        ASSERT_TRUE(drive([&] { return settled(); }));
        keys.sent.clear();
    }
}

// Voice input whose window lost the focus while the model answered writes nothing there.
TEST_F(SpokenRoadsTest, VoiceInputAnswersOnlyWhereItWasSpoken)
{
    for (const char *path : {chatPath, nvidiaPath, "/api/paas/v4/chat/completions"})
        server.on("POST", path, Reply::stall());
    field(QStringLiteral("Note: "));
    engine->finalOnFinish = QStringLiteral("what is two plus two");
    machine.toggleVoiceInput();
    queue.runOneTurn();
    machine.toggleVoiceInput();
    ASSERT_TRUE(run([&] { return chatRequests() == 1; }));
    const AccessibleElement bystander =
        accessibility.addFocusedTextField(QStringLiteral("bystander text"), TextRange{0, 14}, QStringLiteral("Other"), 5151);
    workspace.frontmost->windowId = 0x500001;
    server.releaseStalls();
    ASSERT_TRUE(run([&] { return state() == Kind::error; }));
    EXPECT_EQ(accessibility.element(bystander).value, QStringLiteral("bystander text"));
    EXPECT_EQ(fieldText(), "Note: what is two plus two");
    EXPECT_EQ(clipboard.text(), QStringLiteral("released")); // the stalled request's answer
    EXPECT_EQ(machine.lastError(), QStringLiteral("The window changed: the answer is on the clipboard"));
    EXPECT_EQ(history.entries().size(), 1);
}
