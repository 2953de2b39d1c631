#include "overlays/InputHUDViewModel.h"
#include "overlays/InputHUDWindowController.h"
#include "PanelShadows.h"
#include "support/FakeInteractionSource.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

// The panels are the overlays' QML module; they draw their shadows with items of the look's.
Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_OverlaysPlugin)

using namespace tessaryn;
using namespace tessaryn::test;
using K = InputState::Kind;

namespace {

const QList<ScreenArea> oneScreen = {{QRect(0, 0, 1600, 1000), QRect(0, 0, 1600, 1000)}};

struct HudFixture {
    FakeInteractionSource machine;
    QQmlEngine engine;
    std::optional<QRectF> caret = QRectF(300, 400, 2, 20);
    QStringList symbols;
    std::unique_ptr<InputHUDWindowController> hud;

    explicit HudFixture(std::chrono::milliseconds resetDelay = std::chrono::milliseconds(60))
    {
        InputHUDWindowController::Options options;
        options.resetDelay = resetDelay;
        options.screens = [] { return oneScreen; };
        hud = std::make_unique<InputHUDWindowController>(
            machine,
            [this]() -> QCoro::Task<std::optional<QRectF>> { co_return caret; },
            [this] { return &engine; }, options);
        hud->setStatusIconSink([this](const QString &s) { symbols.append(s); });
        hud->viewModel().setAnimated(false);
    }
    // Publishes a state and lets the queued delivery and the caret look-up run.
    void enter(InputState state, std::optional<InputTrigger> trigger = std::nullopt)
    {
        machine.publish(std::move(state), trigger);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    QRect geometry() const { return hud->window().frame(); }
    QQuickItem *item(const char *name) const
    {
        return hud->window().window() ? hud->window().window()->findChild<QQuickItem *>(name) : nullptr;
    }
};

} // namespace

TEST(InputHUDViewModel, LookCapsuleAndCardTitlesPerState)
{
    struct Case {
        InputState state;
        std::optional<InputTrigger> trigger;
        const char *look;
        const char *label;
        const char *tone;
        const char *title;
        const char *subtitle;
    };
    const QList<Case> cases = {
        {InputState::listening(), InputTrigger::text, "glassListening", "", "idle", "", ""},
        {InputState::listeningVoice(), InputTrigger::voice, "voiceListening", "", "idle", "", ""},
        {InputState::recordingVideo(), InputTrigger::video, "videoRecording", "", "idle",
         "Video Capture", "Recording..."},
        {InputState::processing(), InputTrigger::autoReply, "autoReply", "Thinking...", "processing",
         "Auto Reply", "Composing..."},
        {InputState::processing(), InputTrigger::video, "videoProcessing", "Thinking...", "processing",
         "Video Vision", "Analyzing..."},
        {InputState::processing(), InputTrigger::floatingInput, "statusCapsule", "Thinking...",
         "processing", "", ""},
        {InputState::processing(), std::nullopt, "statusCapsule", "Thinking...", "processing", "", ""},
        {InputState::completed(), std::nullopt, "statusCapsule", "Done", "done", "", ""},
        {InputState::error(QStringLiteral("secret detail")), std::nullopt, "statusCapsule", "Error",
         "failed", "", ""},
        // An answer left on the clipboard is said in full, in the language it came in.
        {InputState::error(windowChangedMessage(true)), std::nullopt, "statusCapsule",
         "The window changed: the answer is on the clipboard", "failed", "", ""},
        {InputState::error(windowChangedMessage(false)), std::nullopt, "statusCapsule",
         "窗口已切换：回答已复制到剪贴板", "failed", "", ""},
        {InputState::idle(), std::nullopt, "statusCapsule", "", "idle", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(inputStateName(c.state.kind).toStdString() + " " + c.look);
        // What the window reads, through the view model's properties.
        FakeInteractionSource machine;
        machine.publish(c.state, c.trigger);
        InputHUDViewModel model(machine);
        EXPECT_EQ(model.property("look").toString(), QString::fromLatin1(c.look));
        EXPECT_EQ(model.property("label").toString(), QString::fromUtf8(c.label));
        EXPECT_EQ(model.property("tone").toString(), QString::fromLatin1(c.tone));
        EXPECT_EQ(model.property("title").toString(), QString::fromLatin1(c.title));
        EXPECT_EQ(model.property("subtitle").toString(), QString::fromLatin1(c.subtitle));
    }
    EXPECT_EQ(InputHUDViewModel::capsuleFor(InputState::processing()).symbolName, "sparkles");
    EXPECT_EQ(InputHUDViewModel::capsuleFor(InputState::completed()).symbolName, "checkmark");
    EXPECT_EQ(InputHUDViewModel::capsuleFor(InputState::error("x")).symbolName,
              "exclamationmark.triangle.fill");
    EXPECT_EQ(InputHUDViewModel::capsuleFor(InputState::idle()).symbolName, "command");
}

TEST(InputHUDWindowController, SizesOffsetsAndSymbols)
{
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::idle(), {}), QSize(200, 60));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::listening(), InputTrigger::text), QSize(60, 60));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::recordingVideo(), InputTrigger::video), QSize(220, 70));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::processing(), InputTrigger::autoReply), QSize(220, 70));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::processing(), InputTrigger::video), QSize(220, 70));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::processing(), InputTrigger::text), QSize(200, 60));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::processing(), std::nullopt), QSize(200, 60));
    EXPECT_EQ(InputHUDWindowController::contentSize(InputState::error("x"), std::nullopt), QSize(200, 60));
    EXPECT_GT(InputHUDWindowController::contentSize(InputState::error(windowChangedMessage(true)), std::nullopt).width(), 400);
    // The voice look grows to show its transcript instead of clipping it.
    const QSize quiet = InputHUDWindowController::contentSize(InputState::listeningVoice(), InputTrigger::voice, false);
    const QSize talking = InputHUDWindowController::contentSize(InputState::listeningVoice(), InputTrigger::voice, true);
    EXPECT_EQ(quiet.width(), 210);
    EXPECT_GT(talking.height(), quiet.height() + 24);
    EXPECT_EQ(InputHUDWindowController::caretOffset(InputState::listening()), 28);
    EXPECT_EQ(InputHUDWindowController::caretOffset(InputState::processing()), 20);
    const QList<QPair<InputState, QString>> symbols = {
        {InputState::idle(), "key.fill"},
        {InputState::listening(), "text.cursor"},
        {InputState::listeningVoice(), "waveform"},
        {InputState::recordingVideo(), "video.fill"},
        {InputState::processing(), "brain.head.profile"},
        {InputState::completed(), "checkmark.circle.fill"},
        {InputState::error("any"), "exclamationmark.triangle.fill"},
    };
    for (const auto &[state, symbol] : symbols)
        EXPECT_EQ(InputHUDWindowController::statusSymbol(state), symbol);
}

TEST(InputHUDWindowController, TextRoadShowsAtTheCaretAndResetsTwoSecondsAfterCompletion)
{
    HudFixture f;
    QCoreApplication::processEvents(); // setup and the first delivery (idle)
    EXPECT_EQ(f.symbols, QStringList{"key.fill"});
    EXPECT_FALSE(f.hud->isPanelVisible());
    EXPECT_EQ(f.hud->window().window(), nullptr) << "no QML before the first showing";

    f.enter(InputState::listening(), InputTrigger::text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
    // 10 px right of the caret, bottom edge 28 px above the caret's bottom (420 - 28).
    EXPECT_EQ(f.geometry(), QRect(310, 420 - 28 - 60, 60, 60));

    f.enter(InputState::processing(), InputTrigger::text);
    // Resized in place, keeping its bottom-left corner.
    EXPECT_EQ(f.geometry(), QRect(310, 420 - 28 - 60, 200, 60));
    EXPECT_EQ(f.hud->viewModel().label(), "Thinking...");

    f.enter(InputState::completed(), InputTrigger::text);
    EXPECT_TRUE(f.hud->isPanelVisible()) << "the result stays on screen";
    EXPECT_EQ(f.hud->viewModel().label(), "Done");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.machine.resets == 1 && !f.hud->isPanelVisible(); }, 2000));
    EXPECT_EQ(f.symbols, (QStringList{"key.fill", "text.cursor", "brain.head.profile",
                                      "checkmark.circle.fill", "key.fill"}));
}

TEST(InputHUDWindowController, ErrorFromIdleOnlyChangesTheSymbolAndReturnsToIdle)
{
    HudFixture f;
    QCoreApplication::processEvents();
    f.enter(InputState::error(QStringLiteral("AI is disabled")));
    EXPECT_FALSE(f.hud->isPanelVisible());
    EXPECT_EQ(f.symbols.last(), "exclamationmark.triangle.fill");
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.machine.resets == 1; }, 2000));
    EXPECT_TRUE(f.machine.state.is(K::idle));
    EXPECT_FALSE(f.hud->isPanelVisible());
}

TEST(InputHUDWindowController, ResetOnlyEndsAFinishedState)
{
    HudFixture f;
    QCoreApplication::processEvents();
    f.enter(InputState::completed());
    // A new interaction starts before the reset fires: the reset leaves it alone.
    f.enter(InputState::listening(), InputTrigger::text);
    QTest::qWait(150);
    EXPECT_EQ(f.machine.resets, 0);
    EXPECT_TRUE(f.machine.state.is(K::listening));
}

TEST(InputHUDWindowController, AutoReplyAndVideoAndCaretlessPlacement)
{
    HudFixture f;
    f.caret.reset();
    QCoreApplication::processEvents();
    f.enter(InputState::processing(), InputTrigger::autoReply);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
    // No caret: 75 px left of the centre, the bottom edge on the middle line.
    EXPECT_EQ(f.geometry(), QRect(800 - 75, 500 - 70, 220, 70));
    EXPECT_EQ(f.hud->viewModel().look(), "autoReply");

    f.enter(InputState::idle());
    EXPECT_FALSE(f.hud->isPanelVisible());
    f.caret = QRectF(300, 400, 2, 20);
    f.enter(InputState::recordingVideo(), InputTrigger::video);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
    const QRect recording = f.geometry();
    f.caret = QRectF(900, 900, 2, 20); // the caret moved: the visible panel stays
    f.enter(InputState::processing(), InputTrigger::video);
    EXPECT_EQ(f.geometry(), recording);
    EXPECT_EQ(f.hud->viewModel().look(), "videoProcessing");
}

TEST(InputHUDWindowController, VoicePanelGrowsUpwardsForItsTranscript)
{
    HudFixture f;
    QCoreApplication::processEvents();
    f.enter(InputState::listeningVoice(), InputTrigger::voice);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
    const QRect before = f.geometry();
    f.machine.setTranscript(QStringLiteral("write a short note to the team about friday"));
    QCoreApplication::processEvents();
    const QRect after = f.geometry();
    EXPECT_GT(after.height(), before.height());
    EXPECT_EQ(after.bottomLeft(), before.bottomLeft());
    auto *text = f.hud->window().window()->findChild<QQuickItem *>("transcript");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
}

// With the animations running, a finished request stands the symbol upright and brings the
// badge back to its size, whatever angle and scale the thinking animation had reached.
TEST(InputHUDView, AFinishedCapsuleStandsUprightAtItsOwnSize)
{
    HudFixture f(std::chrono::milliseconds(10000));
    f.hud->viewModel().setAnimated(true);
    QCoreApplication::processEvents();
    for (InputState finished : {InputState::completed(), InputState::error(QStringLiteral("x"))}) {
        SCOPED_TRACE(inputStateName(finished.kind).toStdString());
        f.enter(InputState::processing(), InputTrigger::text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.item("stateSymbol") && f.item("stateBadge"); }, 2000));
        QQuickItem *symbol = f.item("stateSymbol");
        QQuickItem *badge = f.item("stateBadge");
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return symbol->rotation() > 60 && symbol->rotation() < 300 && badge->scale() > 1.05;
        }, 3000)) << symbol->rotation() << " " << badge->scale();
        f.enter(finished, InputTrigger::text);
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::abs(symbol->rotation()) < 0.01 && std::abs(badge->scale() - 1.0) < 0.001;
        }, 2000)) << symbol->rotation() << " " << badge->scale();
    }
}

// The breathing rings of both orbs breathe in opacity as well as in size.
TEST(InputHUDView, BreathingRingsBreatheBetweenTheirOpacities)
{
    struct Case {
        InputState state;
        InputTrigger trigger;
        qreal high;
    };
    for (const Case &c : {Case{InputState::listening(), InputTrigger::text, 0.22},
                          Case{InputState::listeningVoice(), InputTrigger::voice, 0.25}}) {
        SCOPED_TRACE(inputStateName(c.state.kind).toStdString());
        HudFixture f;
        f.hud->viewModel().setAnimated(true);
        QCoreApplication::processEvents();
        f.enter(c.state, c.trigger);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.item("breathingRing") != nullptr; }, 2000));
        QQuickItem *ring = f.item("breathingRing");
        qreal low = 1, high = 0;
        const auto sample = [&] {
            low = std::min(low, ring->opacity());
            high = std::max(high, ring->opacity());
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { sample(); return low < 0.1; }, 4000)) << low;
        EXPECT_TRUE(QTest::qWaitFor([&] { sample(); return high > c.high - 0.02; }, 4000)) << high;
        EXPECT_GE(low, 0.08 - 0.001);
        EXPECT_LE(high, c.high + 0.001);
    }
}

// With a compositor every look casts its shadow, whole inside the panel's window; the listening
// orb's disc keeps its small shadow on the opaque panel too.
TEST(InputHUDView, EveryLookCastsItsShadowWhole)
{
    struct Look {
        InputState state;
        std::optional<InputTrigger> trigger;
        QColor shadow;
    };
    const QList<Look> looks = {
        {InputState::listening(), InputTrigger::text, QColor::fromRgbF(0, 0, 0, 0.20)},
        {InputState::listeningVoice(), InputTrigger::voice, QColor::fromRgbF(0, 0, 0, 0.18)},
        {InputState::recordingVideo(), InputTrigger::video, QColor::fromRgbF(0, 0, 0, 0.12)},
        {InputState::processing(), InputTrigger::video, QColor::fromRgbF(0, 0, 0, 0.12)},
        {InputState::processing(), InputTrigger::autoReply, QColor::fromRgbF(0, 0, 0, 0.12)},
        {InputState::processing(), InputTrigger::text, QColor::fromRgbF(0, 0, 0, 0.10)},
        {InputState::completed(), InputTrigger::text, QColor::fromRgbF(0, 0, 0, 0.10)},
    };
    HudFixture f;
    QCoreApplication::processEvents();
    for (const Look &look : looks) {
        SCOPED_TRACE(inputStateName(look.state.kind).toStdString());
        f.enter(look.state, look.trigger);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
        QCoreApplication::processEvents();
        const QList<QQuickItem *> shadows = test::drawnShadows(f.hud->window().window());
        ASSERT_FALSE(shadows.isEmpty());
        QStringList colours;
        for (QQuickItem *shadow : shadows)
            colours.append(shadow->property("color").value<QColor>().name(QColor::HexArgb));
        EXPECT_TRUE(colours.contains(look.shadow.name(QColor::HexArgb))) << colours.join(' ').toStdString();
        // The panel keeps the size and place of its frame: the room for the shadow is extra.
        EXPECT_EQ(f.geometry().size(), InputHUDWindowController::contentSize(look.state, look.trigger));
    }
}

// Each look draws in its system colour and shows its own card titles.
TEST(InputHUDView, LooksDrawTheirStateColoursAndCardTitles)
{
    struct Look {
        InputState state;
        std::optional<InputTrigger> trigger;
        QColor symbolColour; // the capsule's symbol, when the look is the capsule
        const char *title;
        const char *subtitle;
    };
    const QList<Look> looks = {
        {InputState::processing(), InputTrigger::text, QColor(0xBF, 0x5A, 0xF2), "", ""},
        {InputState::completed(), InputTrigger::text, QColor(0x30, 0xD1, 0x58), "", ""},
        {InputState::error(QStringLiteral("x")), InputTrigger::text, QColor(0xFF, 0x45, 0x3A), "", ""},
        {InputState::recordingVideo(), InputTrigger::video, {}, "Video Capture", "Recording..."},
        {InputState::processing(), InputTrigger::video, {}, "Video Vision", "Analyzing..."},
        {InputState::processing(), InputTrigger::autoReply, {}, "Auto Reply", "Composing..."},
    };
    HudFixture f;
    QCoreApplication::processEvents();
    for (const Look &look : looks) {
        SCOPED_TRACE(inputStateName(look.state.kind).toStdString() + " " + look.title);
        f.enter(look.state, look.trigger);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.hud->isPanelVisible(); }, 2000));
        QCoreApplication::processEvents();
        if (look.symbolColour.isValid()) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return f.item("stateSymbol") != nullptr; }, 2000));
            EXPECT_EQ(f.item("stateSymbol")->property("color").value<QColor>(), look.symbolColour);
            continue;
        }
        QStringList texts;
        const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (item->property("text").isValid())
                texts.append(item->property("text").toString());
            for (QQuickItem *child : item->childItems())
                collect(child);
        };
        collect(f.hud->window().window()->contentItem());
        EXPECT_TRUE(texts.contains(QString::fromLatin1(look.title))) << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(QString::fromLatin1(look.subtitle))) << texts.join('|').toStdString();
    }
}
