#include "EngineFixture.h"

#include "model/AppSettings.h"

#include "support/ImageBytes.h"

#include <QDir>
#include <QJsonArray>

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

class TextRoadTest : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        AppSettings settings = storage.settings();
        settings.enableImagePromptEnhancement = false;
        storage.setSettings(settings);
    }

    // Text listening from the first press to the answer's hold.
    void listen() { machine.startTextInput(); queue.runOneTurn(); }
    bool commitAndComplete()
    {
        machine.commitTextInput();
        return drive([&] { return state() == Kind::completed || state() == Kind::error || settled(); });
    }
    // The request in the user text of the last chat request (before its context block).
    QString requestSent() const { return userText().section(QStringLiteral("\n\n[Context]"), 0, 0); }
    QString userText() const
    {
        const auto requests = server.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            if (it->path != chatPath)
                continue;
            const QJsonValue content = it->json().value("messages").toArray().last().toObject().value("content");
            if (content.isString())
                return content.toString();
            for (const QJsonValue &part : content.toArray())
                if (part.toObject().value("type") == QStringLiteral("text"))
                    return part.toObject().value("text").toString();
        }
        return {};
    }
    QStringList imageFiles() const { return QDir(history.imagesDirectory()).entryList(QDir::Files); }
    // The user types at the caret, and the keystroke buffer sees the keys.
    void typeKeys(const QString &text)
    {
        type(text);
        for (const QChar c : text) {
            KeyEvent e;
            e.characters = QString(c);
            machine.handleKeyDown(e);
        }
    }
    // The field's text cannot be read (the read fails) until readable(true).
    void readable(bool yes)
    {
        for (const char *read : {"value", "stringForRange", "selectedTextRange"}) {
            if (yes)
                fieldElement().errors.remove(QString::fromLatin1(read));
            else
                fieldElement().errors.insert(QString::fromLatin1(read), AccessibilityError::failure);
        }
    }
};

} // namespace

TEST_F(TextRoadTest, TypedRequestIsReplacedInPlace)
{
    const struct {
        const char *name;
        QString before;
        std::optional<TextRange> caret;
        QString typed;
        QString after;
        int deletes;
    } cases[] = {
        {"five letters into an empty field", "", std::nullopt, "hello", "ANSWER", 5},
        {"after existing text", "Dear Bob,", std::nullopt, " thanks", "Dear Bob,ANSWER", 7},
        {"in the middle of a field", "ab", TextRange{1, 0}, "XYZ", "aANSWERb", 3},
        {"before text that begins with its letters", "then.", TextRange{0, 0}, "tomorrow ", "ANSWERthen.", 9},
    };
    for (const auto &c : cases) {
        server.clearRequests();
        keys.sent.clear();
        field(c.before, c.caret);
        listen();
        type(c.typed);
        ASSERT_TRUE(commitAndComplete()) << c.name;
        EXPECT_EQ(fieldText(), c.after) << c.name;
        EXPECT_EQ(keys.count(KeyAction::deleteBackward), c.deletes) << c.name;
        EXPECT_TRUE(requestSent().contains(c.typed.trimmed())) << c.name;
        ASSERT_FALSE(history.entries().isEmpty());
        EXPECT_EQ(history.entries().first().inputText, c.typed) << c.name;
        EXPECT_EQ(history.entries().first().outputText, QStringLiteral("ANSWER")) << c.name;
        EXPECT_EQ(history.entries().first().retryCount, 0) << c.name;
        ASSERT_TRUE(drive([&] { return settled(); })) << c.name;
    }
}

TEST_F(TextRoadTest, ARequestTheCaretMovedAwayFromIsNotDeletedFromTheCaret)
{
    // Typed at the start of the field, then the caret went to its end before the commit:
    // Deletes from there would remove the field's own last letters.
    field(QStringLiteral("Alpha beta."), TextRange{0, 0});
    listen();
    typeKeys(QStringLiteral(" go"));
    fieldElement().selection = TextRange{fieldText().size(), 0};
    ASSERT_TRUE(commitAndComplete());
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0);
    EXPECT_EQ(fieldText(), QStringLiteral(" goAlpha beta.ANSWER"));
    EXPECT_EQ(history.entries().first().inputText.trimmed(), QStringLiteral("go"));
}

TEST_F(TextRoadTest, AWholeFieldRequestReplacesTheFieldWhereverTheCaretStands)
{
    // Nothing typed, nothing selected: the field is the request, and Deletes from the caret at
    // its start would remove nothing of it.
    field(QStringLiteral("Fix my grammar pls"), TextRange{0, 0});
    listen();
    ASSERT_TRUE(commitAndComplete());
    EXPECT_EQ(fieldText(), QStringLiteral("ANSWER"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0);
    EXPECT_EQ(history.entries().first().inputText, QStringLiteral("Fix my grammar pls"));
}

TEST_F(TextRoadTest, KeystrokeBufferFallbackWithoutAccessibility)
{
    accessibility.setTrusted(false);
    LogCapture log;
    listen();
    KeyEvent e;
    e.keyCode = 0;
    e.characters = QStringLiteral("h");
    machine.handleKeyDown(e);
    e.characters = QStringLiteral("i");
    machine.handleKeyDown(e);
    ASSERT_TRUE(commitAndComplete());
    EXPECT_TRUE(log.contains(QStringLiteral("[StateMachine] Using keystroke buffer fallback, length: 2")));
    EXPECT_EQ(requestSent(), QStringLiteral("hi"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 2);
}

TEST_F(TextRoadTest, CompositionWaitOnTheVirtualClock)
{
    const struct {
        const char *name;
        std::optional<double> commitAtMs; // when the input method puts its text in the field
        bool cancelAtPassTwo;
        QList<int> pauses;
        const char *request;
    } cases[] = {
        {"committed during the fourth pause", 100 + 150 + 200 + 200, false, {100, 150, 200, 250}, "你好"},
        {"never committed: the ASCII candidate", std::nullopt, false, {100, 150, 200, 250, 300, 350, 400, 500}, "nihao"},
        {"cancelled at the second pass", std::nullopt, true, {100, 150}, nullptr},
    };
    ime.setActive(true);
    for (const auto &c : cases) {
        server.clearRequests();
        field(QString());
        listen();
        type(QStringLiteral("nihao"));
        const double start = queue.now();
        if (c.commitAtMs)
            queue.at(start + *c.commitAtMs, [&] {
                fieldElement().value = QStringLiteral("你好");
                fieldElement().selection = TextRange{2, 0};
            });
        if (c.cancelAtPassTwo)
            queue.at(start + 120, [&] { machine.cancelProcessing(); });
        queue.pauses.clear();
        machine.commitTextInput();
        ASSERT_TRUE(drive([&] { return state() == Kind::completed || (c.cancelAtPassTwo && settled()); })) << c.name;
        EXPECT_EQ(queue.pauses.mid(0, c.pauses.size()), c.pauses) << c.name;
        if (c.request) {
            EXPECT_EQ(requestSent(), QString::fromUtf8(c.request)) << c.name;
        } else {
            EXPECT_EQ(chatRequests(), 0) << c.name;
            EXPECT_FALSE(machine.lastError()) << c.name;
        }
        ASSERT_TRUE(drive([&] { return settled(); })) << c.name;
    }
}

TEST_F(TextRoadTest, AWindowRequestIsReplacedWhereItStands)
{
    // The input method never commits: the text around the caret is the request, and the
    // answer replaces exactly that text, not as many characters before the caret as were typed.
    ime.setActive(true);
    field(QStringLiteral("你好世界 "), TextRange{0, 0});
    listen();
    fieldElement().value = QStringLiteral("你好世界 nihao");
    fieldElement().selection = TextRange{10, 0};
    machine.commitTextInput();
    ASSERT_TRUE(drive([&] { return state() == Kind::completed; }));
    EXPECT_EQ(requestSent(), QStringLiteral("你好世界 nihao"));
    EXPECT_EQ(fieldText(), QStringLiteral("ANSWER"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0);
}

TEST_F(TextRoadTest, CancelDuringTheRequestWritesNothing)
{
    server.on("POST", chatPath, Reply::stall());
    field(QStringLiteral("abc"));
    listen();
    type(QStringLiteral(" more"));
    machine.commitTextInput();
    ASSERT_TRUE(drive([&] { return chatRequests() == 1; }));
    machine.cancelProcessing();
    server.releaseStalls();
    ASSERT_TRUE(drive([&] { return settled(); }));
    for (int i = 0; i < 20; ++i) { // let the dropped answer arrive
        queue.runOneTurn();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fieldText(), QStringLiteral("abc more"));
    EXPECT_EQ(state(), Kind::idle);
    EXPECT_FALSE(machine.lastError());
    EXPECT_TRUE(history.entries().isEmpty());
}

TEST_F(TextRoadTest, FailuresAreRetriedThenShown)
{
    for (const char *path : {chatPath, "/nvidia/v1/chat/completions", "/api/paas/v4/chat/completions"})
        server.on("POST", path, Reply::text(500, "down"));
    LogCapture log;
    field(QString());
    listen();
    type(QStringLiteral("hello"));
    queue.pauses.clear();
    ASSERT_TRUE(commitAndComplete());
    EXPECT_EQ(state(), Kind::error);
    EXPECT_TRUE(machine.lastError()->startsWith(QStringLiteral("Generation failed: "))) << machine.lastErrorText().toStdString();
    EXPECT_EQ(machine.currentState().message, machine.lastErrorText());
    EXPECT_EQ(queue.pauses, (QList<int>{350, 700}));
    EXPECT_TRUE(log.contains(QStringLiteral("[StateMachine] Processing error: Generation failed: ")));
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_EQ(fieldText(), QStringLiteral("hello"));
}

TEST_F(TextRoadTest, ImageAnswerOverATypedRequest)
{
    server.on("GET", "/pollinations/image/*", Reply::bytes(pngImage(), "image/png"));
    field(QString());
    listen();
    type(QStringLiteral("画一只猫")); // four characters
    QList<QString> order;
    keys.onSend = [&, play = keys.onSend](KeyAction a) {
        order.append(QStringLiteral("key %1 files %2").arg(int(a)).arg(imageFiles().size()));
        play(a);
    };
    queue.pauses.clear();
    ASSERT_TRUE(commitAndComplete());
    ASSERT_EQ(state(), Kind::completed) << machine.lastErrorText().toStdString();
    // The file is saved first, then four Deletes 10 ms apart and 50 ms more, then the paste.
    const QString del = QStringLiteral("key %1 files 1").arg(int(KeyAction::deleteBackward));
    EXPECT_EQ(order, (QList<QString>{del, del, del, del, QStringLiteral("key %1 files 1").arg(int(KeyAction::paste))}));
    EXPECT_EQ(queue.pauses.mid(0, 5), (QList<int>{10, 10, 10, 10, 50}));
    EXPECT_FALSE(clipboard.image.isNull());
    const HistoryEntry entry = history.entries().first();
    EXPECT_EQ(entry.outputText, QStringLiteral("图片已复制到剪贴板"));
    EXPECT_EQ(entry.outputImagePath, QStringLiteral("history-images/") + entry.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".jpg"));
}

TEST_F(TextRoadTest, AnImageAnswerThatGetsNoEntryLeavesNoFile)
{
    // Cancelled while the image is being pasted at the caret: no entry, and its saved file
    // goes again.
    server.on("GET", "/pollinations/image/*", Reply::bytes(pngImage(), "image/png"));
    field(QString());
    keys.onSend = [&, play = keys.onSend](KeyAction a) {
        play(a);
        if (a == KeyAction::paste)
            machine.cancelProcessing();
    };
    machine.submitFloatingInput(QStringLiteral("画一只猫"));
    ASSERT_TRUE(drive([&] { return keys.count(KeyAction::paste) == 1 && settled(); }));
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_TRUE(imageFiles().isEmpty()) << imageFiles().join(", ").toStdString();
    EXPECT_FALSE(machine.lastError());
}

TEST_F(TextRoadTest, FloatingPromptWithAndWithoutSelection)
{
    const struct {
        const char *name;
        std::optional<TextRange> selection;
        QString after;
    } cases[] = {
        {"over a selection", TextRange{5, 3}, "Dear ANSWER,"},
        {"at the caret, nothing deleted", TextRange{9, 0}, "Dear Bob,ANSWER"},
    };
    for (const auto &c : cases) {
        field(QStringLiteral("Dear Bob,"), c.selection);
        machine.submitFloatingInput(QStringLiteral("  write it  "));
        EXPECT_EQ(state(), Kind::idle);
        ASSERT_TRUE(drive([&] { return state() == Kind::completed; })) << c.name;
        EXPECT_EQ(machine.activeTrigger(), InputTrigger::floatingInput);
        EXPECT_EQ(fieldText(), c.after) << c.name;
        EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0) << c.name;
        ASSERT_TRUE(drive([&] { return settled(); })) << c.name;
    }
}

TEST_F(TextRoadTest, ANewInteractionDuringTheHoldIsLeftAlone)
{
    // The answer is shown as completed and the road holds for 2 s before it resets; what
    // starts meanwhile owns the state from then on.
    const struct {
        const char *name;
        bool floatingPrompt; // a new processing task; otherwise a new text listening
    } cases[] = {{"text listening", false}, {"floating prompt", true}};
    for (const auto &c : cases) {
        field(QString());
        listen();
        type(QStringLiteral("hello"));
        bool started = false;
        const auto connection = QObject::connect(&machine, &InputStateMachine::currentStateChanged, [&](const InputState &s) {
            if (!s.is(Kind::completed) || started)
                return;
            started = true;
            if (c.floatingPrompt) {
                machine.submitFloatingInput(QStringLiteral("again"));
                return;
            }
            machine.startTextInput();
            KeyEvent e;
            e.characters = QStringLiteral("x");
            machine.handleKeyDown(e);
        });
        machine.commitTextInput();
        ASSERT_TRUE(drive([&] { return started; })) << c.name;
        if (c.floatingPrompt) {
            // The second answer is written too, and its own hold ends in idle.
            ASSERT_TRUE(drive([&] { return fieldText() == QStringLiteral("ANSWERANSWER"); })) << c.name;
            ASSERT_TRUE(drive([&] { return settled(); })) << c.name;
        } else {
            ASSERT_TRUE(drive([&] { return !machine.processingTaskID(); })) << c.name;
            queue.runUntilIdle();
            EXPECT_EQ(state(), Kind::listening) << c.name;
            EXPECT_TRUE(machine.initialTextSnapshot()) << c.name;
            EXPECT_EQ(machine.typedInputBuffer(), QStringLiteral("x")) << c.name;
            machine.cancelInteraction();
            queue.runUntilIdle();
        }
        QObject::disconnect(connection);
    }
}

// A read of the field that failed at the start or at the commit never makes more of the field
// the request than the keys typed: the typed text goes, or, with nothing typed, nothing does.
TEST_F(TextRoadTest, AFailedReadNeverWidensWhatIsDeleted)
{
    const QString text = QStringLiteral("Alpha beta gamma delta.");
    const struct {
        const char *name;
        bool startRead, commitRead;
        QString typed;
        QString after;
        int deletes;
        bool asked;
    } cases[] = {
        {"start read failed, keys typed", false, true, " translate to French", "Alpha beta gamma delta.ANSWER", 20, true},
        {"commit read failed, keys typed", true, false, " translate to French", "Alpha beta gamma delta.ANSWER", 20, true},
        {"both failed, keys typed", false, false, " translate to French", "Alpha beta gamma delta.ANSWER", 20, true},
        {"start read failed, nothing typed", false, true, "", "Alpha beta gamma delta.", 0, false},
        {"commit read failed, nothing typed", true, false, "", "Alpha beta gamma delta.", 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        keys.sent.clear();
        field(text);
        readable(c.startRead);
        listen();
        readable(true);
        typeKeys(c.typed);
        readable(c.commitRead);
        ASSERT_TRUE(commitAndComplete());
        readable(true);
        EXPECT_EQ(fieldText(), c.after);
        EXPECT_EQ(keys.count(KeyAction::deleteBackward), c.deletes);
        EXPECT_EQ(chatRequests(), c.asked ? 1 : 0);
        if (c.asked) {
            EXPECT_EQ(requestSent(), c.typed.trimmed());
        }
        ASSERT_TRUE(drive([&] { return settled(); }));
    }
}

// Both reads show the same field while keys were typed (they went to an object the reads do
// not reach): the typed text is the request, not the whole field.
TEST_F(TextRoadTest, KeysTheReadsDoNotShowAreTheRequest)
{
    field(QStringLiteral("Alpha beta."));
    listen();
    KeyEvent e;
    for (const QChar ch : QStringLiteral("hi there")) {
        e.characters = QString(ch);
        machine.handleKeyDown(e);
    }
    ASSERT_TRUE(commitAndComplete());
    EXPECT_EQ(requestSent(), QStringLiteral("hi there"));
    EXPECT_EQ(keys.count(KeyAction::deleteBackward), 8);
    EXPECT_EQ(history.entries().first().inputText, QStringLiteral("hi there"));
}

// A start read that failed only after the application kept it waiting is not waited for
// again at the commit: the typed keys are the request.
TEST_F(TextRoadTest, ACommitDoesNotWaitOutATimeOutMetAtTheStart)
{
    field(QStringLiteral("Alpha beta gamma delta."));
    readable(false);
    accessibility.setDelay(150);
    listen();
    accessibility.setDelay(0);
    readable(true);
    typeKeys(QStringLiteral(" translate to French"));
    accessibility.clearCalls();
    machine.commitTextInput();
    EXPECT_EQ(accessibility.callCount(QStringLiteral("selectedTextRange")), 0);
    ASSERT_TRUE(drive([&] { return state() == Kind::completed || state() == Kind::error; }));
    EXPECT_EQ(accessibility.callCount(QStringLiteral("selectedTextRange")), 0);
    EXPECT_EQ(requestSent(), QStringLiteral("translate to French"));
    EXPECT_EQ(fieldText(), QStringLiteral("Alpha beta gamma delta.ANSWER"));
}

// The focus moved to another window (or field) while the model answered: nothing is written
// anywhere, the answer is on the clipboard and in the history, and the error says so.
TEST_F(TextRoadTest, TheAnswerGoesWhereTheRequestCameFrom)
{
    const struct {
        const char *name;
        bool floatingPrompt;
        bool typed;
        bool otherWindow; // else another field of the same window
        const char *language;
        QString message;
    } cases[] = {
        {"typed request", false, true, true, "en", "The window changed: the answer is on the clipboard"},
        {"whole-field request", false, false, false, "en", "The window changed: the answer is on the clipboard"},
        {"floating prompt", true, false, true, "zh-Hans", "窗口已切换：回答已复制到剪贴板"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = storage.settings();
        settings.appLanguage = QString::fromLatin1(c.language);
        storage.setSettings(settings);
        // The answer waits until the user has clicked away; the providers before and after it
        // refuse at once, so that no time-out of the road runs while the test clicks.
        server.on("POST", chatPath, Reply::stall());
        for (const char *path : {"/nvidia/v1/chat/completions", "/api/paas/v4/chat/completions"})
            server.on("POST", path, Reply::text(500, "down"));
        server.clearRequests();
        keys.sent.clear();
        workspace.frontmost = FakeWorkspace::editor();
        history.clearHistory();
        LogCapture log;
        const AccessibleElement target = field(QStringLiteral("Fix my grammar pls"));
        if (c.floatingPrompt) {
            machine.submitFloatingInput(QStringLiteral("write it"));
        } else {
            listen();
            if (c.typed)
                type(QStringLiteral(" hello"));
            machine.commitTextInput();
        }
        ASSERT_TRUE(drive([&] { return chatRequests() == 1; }));
        // The user clicks into another field, with a selection there.
        const AccessibleElement bystander =
            accessibility.addFocusedTextField(QStringLiteral("bystander text"), TextRange{0, 14}, QStringLiteral("Other"), 5151);
        if (c.otherWindow)
            workspace.frontmost->windowId = 0x500001;
        server.releaseStalls();
        ASSERT_TRUE(drive([&] { return state() == Kind::error; }, 10000));
        EXPECT_EQ(accessibility.element(bystander).value, QStringLiteral("bystander text"));
        EXPECT_EQ(accessibility.element(target).value,
                  c.typed ? QStringLiteral("Fix my grammar pls hello") : QStringLiteral("Fix my grammar pls"));
        EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0);
        EXPECT_EQ(keys.count(KeyAction::paste), 0);
        EXPECT_EQ(clipboard.text(), QStringLiteral("released")); // the stalled request's answer
        ASSERT_EQ(history.entries().size(), 1);
        EXPECT_EQ(history.entries().first().outputText, QStringLiteral("released"));
        EXPECT_EQ(machine.lastError(), c.message);
        EXPECT_EQ(log.lines().filter(QStringLiteral("focused window changed")).size(), 1);
        machine.resetToIdle();
        ASSERT_TRUE(drive([&] { return settled(); }));
    }
}
