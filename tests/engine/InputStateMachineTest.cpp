#include "EngineFixture.h"

#include "ai/ProcessingError.h"
#include "engine/CancelledError.h"
#include "model/AppSettings.h"

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;

namespace {

class InputStateMachineTest : public EngineFixture {
protected:
    void setAI(bool on)
    {
        AppSettings settings = storage.settings();
        settings.enableAI = on;
        storage.setSettings(settings);
    }
    // Reaches the error state through a refused start.
    void failOnce()
    {
        setAI(false);
        machine.startTextInput();
        queue.runUntilIdle();
        setAI(true);
    }
};

KeyEvent key(uint16_t code, QString chars = {}, uint64_t flags = 0)
{
    KeyEvent e;
    e.keyCode = code;
    e.characters = std::move(chars);
    e.modifiers = flags;
    return e;
}

} // namespace

TEST_F(InputStateMachineTest, StartIsPostedOneTurnLaterAndCommitsProcessingBlockComesFirst)
{
    field(QStringLiteral("Dear Bob,"));
    QList<InputState> seen;
    QObject::connect(&machine, &InputStateMachine::currentStateChanged, [&](const InputState &s) { seen.append(s); });

    machine.startTextInput();
    EXPECT_EQ(state(), Kind::idle);
    EXPECT_EQ(machine.interactionState().kind, Kind::listening); // the guards already see it
    EXPECT_EQ(machine.initialTextSnapshot()->value, QStringLiteral("Dear Bob,"));
    queue.runOneTurn();
    EXPECT_EQ(state(), Kind::listening);
    EXPECT_EQ(machine.activeTrigger(), InputTrigger::text);
    EXPECT_EQ(machine.currentTranscript(), QString());

    type(QStringLiteral(" hi"));
    int queriesWhenProcessingShown = -1;
    QObject::connect(&machine, &InputStateMachine::currentStateChanged, [&](const InputState &s) {
        if (s.is(Kind::processing))
            queriesWhenProcessingShown = ime.queries;
    });
    machine.commitTextInput();
    // Tasks start eagerly; the road's first step (it asks the input method) waits its turn.
    EXPECT_EQ(ime.queries, 0);
    EXPECT_EQ(state(), Kind::listening);
    queue.runOneTurn();
    EXPECT_EQ(queriesWhenProcessingShown, 0);
    EXPECT_EQ(ime.queries, 1);
    ASSERT_TRUE(drive([&] { return state() == Kind::completed; }));
    EXPECT_EQ(fieldText(), QStringLiteral("Dear Bob,ANSWER"));
    ASSERT_TRUE(drive([&] { return settled(); }));
    EXPECT_EQ(queue.pauses.last(), 2000); // the hold before the reset
    EXPECT_FALSE(machine.activeTrigger());
}

TEST_F(InputStateMachineTest, StaleTasksChangeNothing)
{
    std::optional<bool> aCurrentAfterPause;
    QUuid a, b;
    machine.startProcessingTask([&](QUuid id, CancellationToken token) -> QCoro::Task<> {
        a = id;
        (void)co_await queue.pause(std::chrono::milliseconds(5), token);
        aCurrentAfterPause = machine.isCurrentTask(id, token);
    });
    queue.runOneTurn(); // A starts and pauses
    ASSERT_FALSE(a.isNull());
    bool released = false;
    machine.startProcessingTask([&](QUuid id, CancellationToken token) -> QCoro::Task<> {
        b = id;
        while (!released) // still running when A ends
            (void)co_await queue.pause(std::chrono::milliseconds(1), token);
    });
    queue.runOneTurn();
    queue.runOneTurn();
    EXPECT_EQ(aCurrentAfterPause, false);
    EXPECT_EQ(machine.processingTaskID(), b); // A's finish left B's fields alone
    machine.finishProcessingTask(a);
    EXPECT_EQ(machine.processingTaskID(), b);
    released = true;
    queue.runUntilIdle();
    EXPECT_FALSE(machine.processingTaskID());
}

TEST_F(InputStateMachineTest, KeystrokeBuffer)
{
    const uint64_t cmd = ModifierFlag::command, ctrl = ModifierFlag::control, shift = ModifierFlag::shift,
                   opt = ModifierFlag::option;
    const QString family = QStringLiteral("👨‍👩‍👧");
    const struct {
        const char *name;
        QList<KeyEvent> keys;
        QString buffer;
    } cases[] = {
        {"plain, shifted and option characters", {key(0, "a"), key(1, "S", shift), key(31, "ø", opt)}, "aSø"},
        {"command and control chords add nothing", {key(0, "a"), key(8, "c", cmd), key(9, "v", ctrl)}, "a"},
        {"Return, keypad Enter and Tab", {key(36, "\r"), key(76, "\r"), key(48, "\t")}, "\n\n\t"},
        {"Delete removes a combining sequence as one", {key(0, "a"), key(14, QStringLiteral("e\u0301")), key(51, "\b")}, "a"},
        {"Forward Delete removes a family emoji as one", {key(0, "a"), key(99, family), key(117, "\x7f")}, "a"},
        {"arrows, function keys and format characters add nothing",
         {key(123, QString(QChar(0xF702))), key(122, QStringLiteral("\u200b")), key(0, "\x01")}, ""},
        {"Delete on an empty buffer", {key(51, "\b"), key(0, "x")}, "x"},
    };
    for (const auto &c : cases) {
        machine.cancelInteraction();
        queue.runUntilIdle();
        machine.startTextInput();
        for (const KeyEvent &e : c.keys)
            machine.handleKeyDown(e);
        EXPECT_EQ(machine.typedInputBuffer(), c.buffer) << c.name;
    }
    // Outside text listening nothing is recorded.
    machine.cancelInteraction();
    machine.handleKeyDown(key(0, "z"));
    EXPECT_EQ(machine.typedInputBuffer(), QString());
}

TEST_F(InputStateMachineTest, AIOffRefusesEveryStartButLeavesTheInteractionAlone)
{
    setAI(false);
    const struct {
        const char *name;
        std::function<void()> start;
    } starts[] = {
        {"text", [&] { machine.startTextInput(); }},
        {"floating prompt", [&] { machine.submitFloatingInput(QStringLiteral("hi")); }},
    };
    for (const auto &c : starts) {
        c.start();
        queue.runUntilIdle();
        EXPECT_EQ(machine.currentState(), InputState::error(QStringLiteral("AI is disabled"))) << c.name;
        EXPECT_EQ(machine.lastError(), QStringLiteral("AI is disabled")) << c.name;
        EXPECT_FALSE(machine.processingTaskID()) << c.name;
    }
    EXPECT_EQ(chatRequests(), 0);
}

TEST_F(InputStateMachineTest, CancelKeepsTheLastErrorAndResetClearsIt)
{
    failOnce();
    machine.startTextInput();
    queue.runOneTurn();
    machine.cancelInteraction();
    queue.runOneTurn();
    EXPECT_EQ(state(), Kind::idle);
    EXPECT_EQ(machine.lastError(), QStringLiteral("AI is disabled"));
    machine.resetToIdle();
    queue.runOneTurn();
    EXPECT_FALSE(machine.lastError());
}

TEST_F(InputStateMachineTest, ResetBetweenAStartAndItsBlockBelongsToTheEarlierInteraction)
{
    field(QStringLiteral("abc"));
    failOnce(); // error: the HUD will reset it 2 s after it showed it
    auto starting = recorder.startCapture(); // a recording runs
    ASSERT_TRUE(drive([&] { return recorder.isCapturing(); }));
    machine.startTextInput();
    machine.handleKeyDown(key(0, "x"));
    machine.resetToIdle(); // the HUD's reset, armed by the error, lands now
    EXPECT_TRUE(machine.initialTextSnapshot());
    EXPECT_EQ(machine.typedInputBuffer(), QStringLiteral("x"));
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::listening);
    EXPECT_TRUE(recorder.isCapturing());
    // Once the interaction's first state is out, a reset acts again.
    machine.resetToIdle();
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::idle);
    EXPECT_TRUE(drive([&] { return !recorder.isCapturing(); }));
}

TEST_F(InputStateMachineTest, AStartAcceptedButNotYetPostedCountsAsStarted)
{
    field(QStringLiteral("abc"));
    machine.startTextInput();
    machine.startTextInput(); // a second press in the same turn starts nothing new
    machine.commitTextInput(); // and a commit is taken as the commit of this interaction
    EXPECT_EQ(machine.interactionState().kind, Kind::processing);
    QList<Kind> seen;
    QObject::connect(&machine, &InputStateMachine::currentStateChanged, [&](const InputState &s) { seen.append(s.kind); });
    queue.runOneTurn();
    EXPECT_EQ(seen, (QList<Kind>{Kind::listening, Kind::processing}));
    // The interaction runs to its end, so that nothing of it is left suspended.
    ASSERT_TRUE(drive([&] { return settled(); }));
}

TEST_F(InputStateMachineTest, WithRetry)
{
    const auto gen = [] { return std::make_exception_ptr(ProcessingError::generationFailed(QStringLiteral("down"))); };
    const struct {
        const char *name;
        QList<std::exception_ptr> outcomes; // null: success
        bool cancelInFirstPause;
        std::optional<int> retries;         // none: fails
        QList<int> pauses;
        const char *failure;
    } cases[] = {
        {"two failures, then an answer", {gen(), gen(), nullptr}, false, 2, {350, 700}, ""},
        {"three failures", {gen(), gen(), gen()}, false, std::nullopt, {350, 700}, "Generation failed: down"},
        {"empty input is not retried", {std::make_exception_ptr(ProcessingError::emptyInput())}, false,
         std::nullopt, {}, "Input is empty"},
        {"a transport error is retried", {std::make_exception_ptr(std::runtime_error("reset")), nullptr}, false, 1,
         {350}, ""},
        {"cancelled during the first pause", {gen(), nullptr}, true, std::nullopt, {350}, "cancelled"},
    };
    for (const auto &c : cases) {
        queue.pauses.clear();
        CancellationToken running;
        if (c.cancelInFirstPause)
            queue.at(queue.now() + 100, [&] { running.cancel(); });
        std::optional<int> retries;
        QString failure;
        int attempts = 0;
        bool done = false;
        machine.startProcessingTask([&](QUuid id, CancellationToken token) -> QCoro::Task<> {
            running = token;
            try {
                auto [result, r] = co_await machine.withRetry(id, token, InputStateMachine::aiRetry, [&]() -> QCoro::Task<GenerationResult> {
                    const std::exception_ptr outcome = c.outcomes.value(attempts++);
                    if (outcome)
                        std::rethrow_exception(outcome);
                    co_return GenerationResult{QStringLiteral("ok"), {}, {}};
                });
                retries = r;
            } catch (const ProcessingError &e) {
                failure = e.description();
            } catch (const std::exception &e) {
                failure = QString::fromUtf8(e.what());
            }
            done = true;
        });
        ASSERT_TRUE(drive([&] { return done; })) << c.name;
        EXPECT_EQ(retries, c.retries) << c.name;
        EXPECT_EQ(queue.pauses, c.pauses) << c.name;
        EXPECT_EQ(failure, QString::fromUtf8(c.failure)) << c.name;
        queue.runUntilIdle();
    }
}
