#include "EngineFixture.h"

#include "support/WaitFor.h"

#include <QTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {
using WriterRange = EngineFixture;
}

TEST_F(WriterRange, ReplacesExactlyTheRangeOrInsertsAtTheCaret)
{
    const struct {
        const char *name;
        bool selectable;
        QString after;
        int pastes;
    } cases[] = {
        {"selected through accessibility and replaced", true, "ab[X]ef", 0},
        {"cannot be selected: inserted at the caret, nothing deleted", false, "abcdef[X]", 1},
    };
    for (const auto &c : cases) {
        keys.sent.clear();
        field(QStringLiteral("abcdef"));
        if (!c.selectable)
            fieldElement().errors.insert(QStringLiteral("setSelectedTextRange"), AccessibilityError::failure);
        waitForTask(writer.replaceRange(QStringLiteral("[X]"), TextRange{2, 2}));
        EXPECT_EQ(fieldText(), c.after) << c.name;
        EXPECT_EQ(keys.count(KeyAction::paste), c.pastes) << c.name;
        EXPECT_EQ(keys.count(KeyAction::deleteBackward), 0) << c.name;
    }
}

TEST_F(WriterRange, ACancellationOnceDeletingBeganDoesNotLoseTheRequest)
{
    field(QStringLiteral("hello world"));
    CancellationToken token;
    keys.onSend = [this, token, play = keys.onSend](KeyAction a) {
        play(a);
        if (a == KeyAction::deleteBackward && keys.count(KeyAction::deleteBackward) == 2)
            token.cancel(); // the cancel hotkey during the third Delete's pause
    };
    ReplacementStrategy strategy;
    strategy.method = ReplacementStrategy::Method::deleteChars;
    strategy.deleteCharCount = 5;
    waitForTask(writer.write(QStringLiteral("there"), strategy, 5, token));
    EXPECT_EQ(fieldText(), QStringLiteral("hello there"));

    // Cancelled before anything was deleted, it still stops.
    field(QStringLiteral("hello"));
    CancellationToken early;
    early.cancel();
    EXPECT_THROW(waitForTask(writer.write(QStringLiteral("x"), strategy, 5, early)), std::exception);
    EXPECT_EQ(fieldText(), QStringLiteral("hello"));
}
