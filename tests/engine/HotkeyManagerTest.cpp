#include "EngineFixture.h"

#include "engine/HotkeyManager.h"
#include "support/FakeGlobalKeyboard.h"

using namespace tessaryn;
using namespace tessaryn::test;
using Kind = InputState::Kind;
using A = HotkeyManager::Action;

namespace {

constexpr uint64_t cmd = ModifierFlag::command, opt = ModifierFlag::option, shift = ModifierFlag::shift,
                   ctrl = ModifierFlag::control;
constexpr uint64_t hyper = cmd | opt | shift;
constexpr uint64_t capsLock = 0x10000;

class HotkeyManagerTest : public EngineFixture {
protected:
    HotkeyManagerTest()
    {
        hotkeys.stateMachine = &machine;
        hotkeys.onVoiceHotkeyPressed = [this] { calls.append("voice"); };
        hotkeys.onVoiceDictationHotkeyPressed = [this] { calls.append("dictation"); };
        hotkeys.onAutoReplyHotkeyPressed = [this] { calls.append("autoReply"); };
        hotkeys.onToggleAllHotkeysPressed = [this] { calls.append("toggleAll"); };
        hotkeys.onVideoHotkeyPressed = [this] { calls.append("video"); };
        hotkeys.onFloatingInputHotkeyPressed = [this] { calls.append("floating"); };
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        hotkeys.start();
    }

    FakeGlobalKeyboard keyboard;
    double clock = 100;
    HotkeyManager hotkeys{keyboard, workspace, [this] { return clock; }};
    QStringList calls;
};

} // namespace

TEST(HotkeyDispatch, Table)
{
    HotkeyManager::Hotkeys h;
    h.toggle = {37, hyper};
    h.voice = {0, ctrl | opt};
    h.voiceDictation = {0, ctrl | shift};
    h.cancel = {53, 0};
    h.autoReply = {0, hyper};
    h.toggleAll = {40, hyper};
    h.video = {5, hyper};
    h.floating = {35, hyper};
    h.quickAsk = {50, 0};
    HotkeyManager::Hotkeys off = h;
    off.hotkeysEnabled = false;
    HotkeyManager::Hotkeys keyedVoice = h;
    keyedVoice.voice = {9, ctrl | opt};

    const struct {
        const char *name;
        const HotkeyManager::Hotkeys &hotkeys;
        Kind state;
        uint16_t key;
        uint64_t flags;
        bool selfActive;
        double sinceText;
        A action;
        bool swallow;
    } rows[] = {
        {"text starts in idle", h, Kind::idle, 37, hyper, false, 9, A::startTextInput, true},
        {"text starts after an error", h, Kind::error, 37, hyper, false, 9, A::startTextInput, true},
        {"text commits while listening", h, Kind::listening, 37, hyper, false, 9, A::commitTextInput, true},
        {"text ignored in voice mode", h, Kind::listeningVoice, 37, hyper, false, 9, A::textIgnoredVoice, true},
        {"text ignored in video mode", h, Kind::recordingVideo, 37, hyper, false, 9, A::textIgnoredVideo, true},
        {"text ignored while processing", h, Kind::processing, 37, hyper, false, 9, A::textIgnoredProcessing, true},
        {"caps lock does not matter", h, Kind::idle, 37, hyper | capsLock, false, 9, A::startTextInput, true},
        {"an extra control does not match", h, Kind::idle, 37, hyper | ctrl, false, 9, A::none, false},
        {"toggle-all while hotkeys are off", off, Kind::idle, 40, hyper, false, 9, A::toggleAllHotkeys, true},
        {"text while hotkeys are off passes", off, Kind::idle, 37, hyper, false, 9, A::none, false},
        {"keys while off still feed the buffer", off, Kind::listening, 0, 0, false, 9, A::keyDown, false},
        {"video in idle", h, Kind::idle, 5, hyper, false, 9, A::video, true},
        {"video in recording stops it", h, Kind::recordingVideo, 5, hyper, false, 9, A::video, true},
        {"video while listening falls through and passes", h, Kind::listening, 5, hyper, false, 9, A::none, false},
        {"video while processing passes", h, Kind::processing, 5, hyper, false, 9, A::none, false},
        {"floating 150 ms after the text press", h, Kind::idle, 35, hyper, false, 0.15, A::floatingSuppressed, true},
        {"floating 250 ms after the text press", h, Kind::idle, 35, hyper, false, 0.25, A::floatingInput, true},
        {"floating while processing passes", h, Kind::processing, 35, hyper, false, 9, A::none, false},
        {"grave from another application", h, Kind::idle, 50, 0, false, 9, A::floatingInput, true},
        {"grave from another application while processing", h, Kind::processing, 50, 0, false, 9, A::floatingInput, true},
        {"grave soon after the text press", h, Kind::listening, 50, 0, false, 0.1, A::floatingSuppressed, true},
        {"grave in our own window passes", h, Kind::idle, 50, 0, true, 9, A::none, false},
        {"shift+grave passes", h, Kind::idle, 50, shift, false, 9, A::none, false},
        {"Escape in idle passes", h, Kind::idle, 53, 0, false, 9, A::none, false},
        {"Escape after completion passes", h, Kind::completed, 53, 0, false, 9, A::none, false},
        {"Escape while listening cancels", h, Kind::listening, 53, 0, false, 9, A::cancelInteraction, true},
        {"Escape while recording cancels", h, Kind::recordingVideo, 53, 0, false, 9, A::cancelInteraction, true},
        {"Escape while processing cancels processing", h, Kind::processing, 53, 0, false, 9, A::cancelProcessing, true},
        {"default auto-reply on cmd+opt+shift+A", h, Kind::idle, 0, hyper, false, 9, A::autoReply, true},
        {"auto-reply while listening passes", h, Kind::listening, 0, hyper, false, 9, A::none, false},
        {"an unmatched control chord while listening goes to the buffer", h, Kind::listening, 0, ctrl, false, 9, A::keyDown, false},
        {"a chord hotkey never matches a key", h, Kind::idle, 0, ctrl | opt, false, 9, A::none, false},
        {"a keyed voice hotkey acts on its key", keyedVoice, Kind::processing, 9, ctrl | opt, false, 9, A::voice, true},
        {"plain key while listening", h, Kind::listening, 0, 0, false, 9, A::keyDown, false},
        {"Alt+F while listening types nothing", h, Kind::listening, 3, opt, false, 9, A::none, false},
        {"Alt+Shift+F while listening types nothing", h, Kind::listening, 3, opt | shift, false, 9, A::none, false},
        {"Alt+F while recording video types nothing", h, Kind::recordingVideo, 3, opt, false, 9, A::none, false},
        {"Shift+F while listening types", h, Kind::listening, 3, shift, false, 9, A::keyDown, false},
        {"plain key in idle", h, Kind::idle, 0, 0, false, 9, A::none, false},
    };
    for (const auto &r : rows) {
        HotkeyManager::DispatchInput in;
        in.keyCode = r.key;
        in.modifiers = r.flags;
        in.state = r.state;
        in.selfActive = r.selfActive;
        in.secondsSinceTextPress = r.sinceText;
        const auto d = HotkeyManager::dispatch(r.hotkeys, in);
        EXPECT_EQ(d.action, r.action) << r.name;
        EXPECT_EQ(d.swallow, r.swallow) << r.name;
    }
    HotkeyManager::DispatchInput gone;
    gone.keyCode = 40;
    gone.modifiers = hyper;
    gone.machinePresent = false;
    EXPECT_EQ(HotkeyManager::dispatch(h, gone).swallow, false) << "without the machine every key passes";
}

TEST_F(HotkeyManagerTest, ModifierChordsFireWhenReleasedWithNothingTyped)
{
    const struct {
        const char *name;
        QList<std::pair<uint64_t, bool>> steps; // modifiers held, a key went down meanwhile
        QStringList calls;
    } cases[] = {
        {"control then option, released", {{ctrl, false}, {ctrl | opt, false}, {ctrl, false}, {0, false}}, {"voice"}},
        {"pressed twice: two calls", {{ctrl | opt, false}, {0, false}, {ctrl | opt, false}, {0, false}}, {"voice", "voice"}},
        {"part of a shortcut (Ctrl+Alt+T)", {{ctrl | opt, false}, {ctrl, true}, {0, true}}, {}},
        {"control and shift", {{ctrl | shift, false}, {0, false}}, {"dictation"}},
        {"control, option and shift complete both", {{ctrl | opt | shift, false}, {0, false}}, {"voice", "dictation"}},
    };
    for (const auto &c : cases) {
        calls.clear();
        for (const auto &[mods, typed] : c.steps)
            keyboard.setModifiers(mods, typed);
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_FALSE(hotkeys.voiceModifiersPressed) << c.name;
    }
    // Hotkeys off: the chords do nothing.
    hotkeys.hotkeysEnabled = false;
    calls.clear();
    keyboard.setModifiers(ctrl | opt);
    keyboard.setModifiers(0);
    EXPECT_TRUE(calls.isEmpty());
    // The release of a chord is reported as acted on; a change that completes nothing is not.
    hotkeys.hotkeysEnabled = true;
    EXPECT_FALSE(hotkeys.handleModifierChange({ctrl, 0, false}));
    EXPECT_TRUE(hotkeys.handleModifierChange({ctrl | opt, ctrl, false}));
    EXPECT_TRUE(hotkeys.handleModifierChange({0, ctrl | opt, false}));
}

TEST_F(HotkeyManagerTest, TextListeningFromTheKeyboard)
{
    field(QStringLiteral(""));
    LogCapture log;
    EXPECT_EQ(keyboard.press(53, 0), KeyDisposition::pass); // Escape with nothing running
    EXPECT_EQ(keyboard.press(37, hyper), KeyDisposition::swallow);
    EXPECT_TRUE(log.contains(QStringLiteral("[Hotkey] Starting text listening")));
    EXPECT_EQ(machine.interactionState().kind, Kind::listening);
    // Typed keys pass and feed the buffer, also with all hotkeys off.
    EXPECT_EQ(keyboard.press(4, 0, QStringLiteral("h")), KeyDisposition::pass);
    hotkeys.hotkeysEnabled = false;
    EXPECT_EQ(keyboard.press(34, 0, QStringLiteral("i")), KeyDisposition::pass);
    EXPECT_EQ(keyboard.press(37, hyper), KeyDisposition::pass); // not grabbed while off
    EXPECT_EQ(keyboard.press(40, hyper), KeyDisposition::swallow);
    EXPECT_EQ(calls, QStringList{"toggleAll"});
    hotkeys.hotkeysEnabled = true;
    EXPECT_EQ(machine.typedInputBuffer(), QStringLiteral("hi"));
    keyboard.setModifiers(shift); // the next event picks the written switch up
    keyboard.setModifiers(0);
    // A held hotkey repeats without acting again.
    EXPECT_EQ(keyboard.press(53, 0), KeyDisposition::swallow);
    EXPECT_EQ(machine.interactionState().kind, Kind::idle);
    keyboard.press(53, 0, {}, true);
    EXPECT_EQ(machine.interactionState().kind, Kind::idle);
    queue.runUntilIdle();
    EXPECT_EQ(state(), Kind::idle);
}

TEST_F(HotkeyManagerTest, KeysPressedWithAltNeverEnterTheBufferButAltGrCharactersDo)
{
    field(QStringLiteral(""));
    keyboard.press(37, hyper);
    ASSERT_EQ(machine.interactionState().kind, Kind::listening);
    keyboard.press(4, 0, QStringLiteral("h"));
    keyboard.press(3, opt, QStringLiteral("f"));       // Alt+F: a menu mnemonic
    keyboard.press(36, opt, QStringLiteral("\r"));     // Alt+Return
    keyboard.press(51, opt);                          // Alt+BackSpace
    keyboard.press(12, 0, QStringLiteral("@"));        // AltGr+Q (level three, not Alt)
    keyboard.press(34, 0, QStringLiteral("i"));
    EXPECT_EQ(machine.typedInputBuffer(), QStringLiteral("h@i"));
    keyboard.press(53, 0);
    queue.runUntilIdle();
}

TEST_F(HotkeyManagerTest, AHotkeyAnotherProgramHoldsDoesNotActUntilAGrabSucceeds)
{
    field(QStringLiteral(""));
    FakeGlobalKeyboard other;
    other.setTakenHotkeys({QStringLiteral("Text Input"), QStringLiteral("Toggle All Hotkeys")});
    HotkeyManager second{other, workspace, [this] { return clock; }};
    second.stateMachine = &machine;
    QStringList calls;
    second.onToggleAllHotkeysPressed = [&] { calls.append("toggleAll"); };
    second.start();
    EXPECT_EQ(second.unavailableHotkeys(), (QStringList{"Toggle All Hotkeys", "Text Input"}));

    // The other program's grab takes the press; we only observe it and do nothing.
    EXPECT_EQ(other.press(37, hyper), KeyDisposition::pass);
    EXPECT_EQ(other.press(40, hyper), KeyDisposition::pass);
    EXPECT_EQ(machine.interactionState().kind, Kind::idle);
    EXPECT_TRUE(calls.isEmpty());

    // The other program lets go; the next grab, at the next change of the settings, succeeds.
    other.setTakenHotkeys({});
    second.videoHotkey = HotkeyConfig(5, ctrl | opt);
    other.setModifiers(shift);
    other.setModifiers(0);
    EXPECT_TRUE(second.unavailableHotkeys().isEmpty());
    EXPECT_EQ(other.press(37, hyper), KeyDisposition::swallow);
    EXPECT_EQ(machine.interactionState().kind, Kind::listening);
    EXPECT_EQ(other.press(40, hyper), KeyDisposition::swallow);
    EXPECT_EQ(calls, QStringList{"toggleAll"});
    other.press(53, 0);
    queue.runUntilIdle();
}

TEST_F(HotkeyManagerTest, TwoPressesBeforeTheMainQueueTurnsStartThenCommit)
{
    field(QStringLiteral("x"));
    keyboard.press(37, hyper);
    keyboard.press(37, hyper);
    EXPECT_EQ(state(), Kind::idle); // nothing posted has run yet
    EXPECT_EQ(machine.interactionState().kind, Kind::processing);
    ASSERT_TRUE(drive([&] { return settled(); }));
}

TEST_F(HotkeyManagerTest, WrittenFieldsAndTakenGrabs)
{
    // A hotkey written by the dashboard is grabbed at the next event.
    hotkeys.toggleHotkey = HotkeyConfig(15, ctrl | opt); // R
    keyboard.press(0, 0);
    EXPECT_TRUE(keyboard.isGrabbed(15, ctrl | opt));
    EXPECT_FALSE(keyboard.isGrabbed(37, hyper));
    EXPECT_EQ(keyboard.press(15, ctrl | opt), KeyDisposition::swallow);
    EXPECT_EQ(machine.interactionState().kind, Kind::listening);

    // Another program holds one combination: reported, and the others still work.
    FakeGlobalKeyboard other;
    other.setTakenHotkeys({QStringLiteral("Window Video")});
    HotkeyManager second{other, workspace, [this] { return clock; }};
    second.stateMachine = &machine;
    QStringList reported;
    QObject::connect(&second, &HotkeyManager::unavailableHotkeysChanged, [&](const QStringList &n) { reported = n; });
    second.start();
    EXPECT_EQ(reported, QStringList{QStringLiteral("Window Video")});
    EXPECT_EQ(second.unavailableHotkeys(), reported);
    EXPECT_EQ(other.press(53, 0), KeyDisposition::swallow); // cancel still grabbed and acting

    // A keyboard that cannot be reached: the start fails with the permission error.
    FakeGlobalKeyboard dead;
    dead.setStartFailure(QStringLiteral("no X display"));
    HotkeyManager third{dead, workspace};
    try {
        third.start();
        ADD_FAILURE() << "start succeeded";
    } catch (const TessarynError &e) {
        EXPECT_EQ(e.description(), QStringLiteral("permissionDenied(accessibility): no X display"));
        EXPECT_EQ(e.permission(), PermissionType::accessibility);
    }
    EXPECT_FALSE(third.isStarted());
}
