#include "DesktopEngine.h"
#include "DesktopFixture.h"
#include "Typist.h"

#include "model/HotkeyConfig.h"
#include "model/KeyPositions.h"
#include "platform/SynthesizedKeys.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "support/LogCapture.h"

#include <QList>
#include <QTest>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, ...) clash with the test framework.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::Typist;
using namespace std::chrono_literals;

namespace {

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

// Records what the keyboard delivers on the main thread.
struct Recorder {
    QList<KeyEvent> keys;
    QList<ModifierChange> modifiers;
    explicit Recorder(GlobalKeyboard &keyboard)
    {
        QObject::connect(&keyboard, &GlobalKeyboard::keyPressed, &keyboard,
                         [this](const KeyEvent &e) { keys.append(e); });
        QObject::connect(&keyboard, &GlobalKeyboard::modifiersChanged, &keyboard,
                         [this](const ModifierChange &c) { modifiers.append(c); });
    }
    QString typed() const
    {
        QString text;
        for (const KeyEvent &e : keys)
            if (!e.hotkey && !e.isRepeat)
                text += e.characters;
        return text;
    }
    bool sawKey(uint16_t code) const
    {
        for (const KeyEvent &e : keys)
            if (e.keyCode == code)
                return true;
        return false;
    }
};

X11GlobalKeyboard::Timings fastTimings()
{
    X11GlobalKeyboard::Timings t;
    t.synthesizedTail = 30ms;
    return t;
}

std::unique_ptr<DesktopFixture> lineEdit()
{
    return DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", ""});
}

bool lineReads(DesktopFixture &window, const QString &text)
{
    return window.waitForState([&](const QJsonObject &s) { return s.value("line").toString() == text; });
}

// A focused line edit (optional), a typist and a keyboard whose deliveries are recorded.
struct Session {
    explicit Session(bool withWindow = true)
    {
        if (withWindow)
            window = lineEdit();
    }
    std::unique_ptr<DesktopFixture> window;
    Typist typist;
    X11GlobalKeyboard keyboard{fastTimings()};
    Recorder recorder{keyboard};
};

} // namespace

// A grabbed key is kept from the focused window while the decider says swallow and reaches it
// when the decider says pass; the keys around it are observed as text and never held back.
TEST(KeyboardDesktop, SwallowsOrReplaysAGrabbedKeyAndObservesTheRest)
{
    Session s;
    ASSERT_TRUE(s.window);
    ASSERT_TRUE(s.typist);
    auto &[window, typist, keyboard, recorder] = s;
    std::atomic<bool> swallow{true};
    keyboard.setHotkeys({{QStringLiteral("quick ask"), HotkeyConfig(KeyPositions::grave, 0)}});
    keyboard.setDecider([&](const KeyEvent &e) {
        return e.keyCode == KeyPositions::grave && swallow.load() ? KeyDisposition::swallow : KeyDisposition::pass;
    });
    QString reason;
    ASSERT_TRUE(keyboard.start(&reason)) << reason.toStdString();
    EXPECT_TRUE(keyboard.unavailableHotkeys().isEmpty());

    typist.chord({XK_a});
    typist.chord({XK_grave});
    typist.chord({XK_Shift_L, XK_b});
    ASSERT_TRUE(lineReads(*window, "aB")) << window->text("line").toStdString();

    swallow.store(false);
    typist.chord({XK_grave});
    typist.chord({XK_c});
    ASSERT_TRUE(lineReads(*window, "aB`c")) << window->text("line").toStdString() << [&] {
        std::string d;
        for (const KeyEvent &e : recorder.keys)
            d += std::to_string(e.keyCode) + (e.hotkey ? "h" : "") + (e.isRepeat ? "r" : "")
                + (e.disposition == KeyDisposition::swallow ? "s " : "p ");
        return d;
    }();

    // Shift+grave is no grabbed combination: typed as usual.
    typist.chord({XK_Shift_L, XK_grave});
    ASSERT_TRUE(lineReads(*window, "aB`c~"));

    ASSERT_TRUE(waitUntil([&] { return recorder.typed() == "aBc~"; })) << recorder.typed().toStdString();
    QList<KeyDisposition> graves;
    for (const KeyEvent &e : recorder.keys)
        if (e.hotkey) {
            EXPECT_EQ(e.keyCode, KeyPositions::grave);
            EXPECT_EQ(e.modifiers, 0u);
            graves.append(e.disposition);
        }
    EXPECT_EQ(graves, (QList<KeyDisposition>{KeyDisposition::swallow, KeyDisposition::pass}));
    // Shift went down and up around B and ~; its last release may be observed after the ~.
    ASSERT_TRUE(waitUntil([&] {
        return !recorder.modifiers.isEmpty() && recorder.modifiers.last().modifiers == 0u;
    }));
    EXPECT_EQ(recorder.modifiers.first().modifiers, ModifierFlag::shift);
}

// The decider stalls: the press is replayed after the bound, so the desktop keeps typing.
TEST(KeyboardDesktop, NeverHoldsTheKeyboardLongerThanTheBound)
{
    auto window = lineEdit();
    ASSERT_TRUE(window);
    Typist typist;
    test::LogCapture log;

    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    X11GlobalKeyboard keyboard(fastTimings());
    keyboard.setHotkeys({{QStringLiteral("quick ask"), HotkeyConfig(KeyPositions::grave, 0)}});
    keyboard.setDecider([&](const KeyEvent &) {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return release; });
        return KeyDisposition::swallow;
    });
    ASSERT_TRUE(keyboard.start());

    typist.chord({XK_grave});
    typist.chord({XK_x});
    const bool typed = lineReads(*window, "`x");
    {
        std::lock_guard lock(mutex);
        release = true;
        cv.notify_all();
    }
    EXPECT_TRUE(typed) << window->text("line").toStdString();
    EXPECT_TRUE(waitUntil([&] { return log.contains("[Hotkey] No decision for ` within 50 ms"); }))
        << log.joined().toStdString();
}

// Another program holds one combination: that hotkey is reported in one log line and the
// others still work.
TEST(KeyboardDesktop, ReportsAHotkeyThatAnotherProgramHolds)
{
    Typist other;
    ASSERT_TRUE(other);
    Display *d = other.display();
    const KeyCode l = XKeysymToKeycode(d, XK_l);
    const unsigned mods = Mod4Mask | Mod1Mask | ShiftMask;
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(d, l, mods | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);

    auto window = lineEdit();
    ASSERT_TRUE(window);
    test::LogCapture log;
    X11GlobalKeyboard keyboard(fastTimings());
    Recorder recorder(keyboard);
    keyboard.setHotkeys({{QStringLiteral("text"), HotkeyConfig(KeyPositions::l, 0x1A0000)},
                         {QStringLiteral("cancel"), HotkeyConfig(KeyPositions::escape, 0)}});
    keyboard.setDecider([](const KeyEvent &) { return KeyDisposition::swallow; });
    ASSERT_TRUE(keyboard.start());
    EXPECT_EQ(keyboard.unavailableHotkeys(), QStringList{"text"});
    int lines = 0;
    for (const QString &line : log.lines())
        if (line.startsWith("[Hotkey] Could not register the text hotkey"))
            ++lines;
    EXPECT_EQ(lines, 1) << log.joined().toStdString();
    EXPECT_FALSE(log.contains("cancel hotkey"));

    Typist typist;
    typist.chord({XK_Escape});
    typist.chord({XK_z});
    ASSERT_TRUE(lineReads(*window, "z"));
    ASSERT_TRUE(waitUntil([&] { return recorder.sawKey(0x06); })); // Z
    ASSERT_FALSE(recorder.keys.isEmpty());
    EXPECT_TRUE(recorder.keys.first().hotkey);
    EXPECT_EQ(recorder.keys.first().keyCode, KeyPositions::escape);
    EXPECT_EQ(recorder.keys.first().disposition, KeyDisposition::swallow);

    // Updating the hotkeys while running regrabs: the failing one is not reported again.
    keyboard.setHotkeys({{QStringLiteral("text"), HotkeyConfig(KeyPositions::l, 0x1A0000)}});
    EXPECT_TRUE(waitUntil([&] { return keyboard.unavailableHotkeys() == QStringList{"text"}; }));
    XUngrabKey(d, AnyKey, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
}

// The text hotkey is held by another program: its press goes to that program and Tessaryn
// leaves it alone (no text listening over a field it could not read). Once the other program
// lets go, the grab at the next settings change succeeds and the hotkey acts again.
TEST(KeyboardDesktop, AHotkeyAnotherProgramHoldsDoesNotActUntilAGrabSucceeds)
{
    Typist other;
    ASSERT_TRUE(other);
    Display *d = other.display();
    const KeyCode l = XKeysymToKeycode(d, XK_l);
    const unsigned mods = Mod4Mask | Mod1Mask | ShiftMask;
    for (unsigned lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        XGrabKey(d, l, mods | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);

    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--view", "Alpha beta.", "--focus", "view"});
    ASSERT_TRUE(window);
    test::DesktopEngine engine;
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(waitUntil([&] { return engine.hotkeys.unavailableHotkeys() == QStringList{"Text Input"}; }))
        << engine.hotkeys.unavailableHotkeys().join(", ").toStdString();
    Typist typist;
    const auto textHotkey = [&] { typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l}); };

    textHotkey();
    XEvent event;
    ASSERT_TRUE(waitUntil([&] {
        XSync(d, False);
        return XCheckTypedEvent(d, KeyPress, &event) == True;
    })) << "the other program gets the press";
    // A key typed after it: once it has been observed, the hotkey's press has been handled.
    Recorder recorder(engine.keyboard);
    typist.chord({XK_x});
    ASSERT_TRUE(waitUntil([&] { return recorder.sawKey(7); })); // X
    EXPECT_EQ(engine.machine.interactionState().kind, InputState::Kind::idle);
    EXPECT_TRUE(window->waitForState([](const QJsonObject &s) { return s.value("view").toString() == "Alpha beta.x"; }))
        << window->text("view").toStdString();

    XUngrabKey(d, AnyKey, AnyModifier, DefaultRootWindow(d));
    XSync(d, False);
    engine.hotkeys.videoHotkeyEnabled = false; // a change of the settings: the grabs are renewed
    engine.hotkeys.applyHotkeys();
    ASSERT_TRUE(waitUntil([&] { return engine.hotkeys.unavailableHotkeys().isEmpty(); }));
    textHotkey();
    EXPECT_TRUE(engine.waitForState(InputState::Kind::listening));
    typist.chord({XK_Escape});
    EXPECT_TRUE(engine.waitForState(InputState::Kind::idle));
}

// Keys our own synthesizer sends reach the application but are never observed as typing;
// XTEST keys from anyone else are.
TEST(KeyboardDesktop, LeavesOurOwnSynthesizedKeysOutOfTheTypedText)
{
    Session s;
    ASSERT_TRUE(s.window);
    auto &[window, typist, keyboard, recorder] = s;
    ASSERT_TRUE(keyboard.start());

    SynthesizedKeys::beginSending();
    typist.chord({XK_q});
    SynthesizedKeys::endSending();
    ASSERT_TRUE(lineReads(*window, "q"));
    ASSERT_TRUE(waitUntil([] { return !SynthesizedKeys::sentWithin(30); }));

    typist.chord({XK_w});
    ASSERT_TRUE(lineReads(*window, "qw"));
    ASSERT_TRUE(waitUntil([&] { return recorder.sawKey(13); })); // W
    EXPECT_EQ(recorder.typed(), "w");
    EXPECT_FALSE(recorder.sawKey(12)); // Q
}

// Modifier-only chords: presses and releases are reported, with whether a key went down
// while they were held.
TEST(KeyboardDesktop, ReportsModifierChords)
{
    Session s(false);
    auto &[window, typist, keyboard, recorder] = s;
    ASSERT_TRUE(keyboard.start());

    typist.key(XK_Control_L, true);
    typist.key(XK_Alt_L, true);
    typist.key(XK_Alt_L, false);
    typist.key(XK_Control_L, false);
    ASSERT_TRUE(waitUntil([&] { return recorder.modifiers.size() == 4; }));
    EXPECT_EQ(recorder.modifiers[1].modifiers, ModifierFlag::control | ModifierFlag::option);
    EXPECT_EQ(recorder.modifiers[3].modifiers, 0u);
    EXPECT_FALSE(recorder.modifiers[3].keyPressedWhileHeld);

    typist.chord({XK_Control_L, XK_Shift_L, XK_F5});
    ASSERT_TRUE(waitUntil([&] { return recorder.modifiers.size() == 8; }));
    EXPECT_EQ(recorder.modifiers[5].modifiers, ModifierFlag::control | ModifierFlag::shift);
    EXPECT_TRUE(recorder.modifiers[7].keyPressedWhileHeld);

    // Ctrl+Shift+click: the button counts as another key.
    typist.key(XK_Control_L, true);
    typist.key(XK_Shift_L, true);
    XTestFakeButtonEvent(typist.display(), 1, True, 0);
    XTestFakeButtonEvent(typist.display(), 1, False, 0);
    XFlush(typist.display());
    typist.key(XK_Shift_L, false);
    typist.key(XK_Control_L, false);
    ASSERT_TRUE(waitUntil([&] { return recorder.modifiers.size() == 12; }));
    EXPECT_EQ(recorder.modifiers[9].modifiers, ModifierFlag::control | ModifierFlag::shift);
    EXPECT_TRUE(recorder.modifiers[11].keyPressedWhileHeld);
}

// A hotkey with modifiers is caught with Caps Lock on as well as off; an extra modifier makes
// it another combination, which is not grabbed.
TEST(KeyboardDesktop, GrabsModifierHotkeysWhateverTheLocks)
{
    Session s;
    ASSERT_TRUE(s.window);
    auto &[window, typist, keyboard, recorder] = s;
    keyboard.setHotkeys({{QStringLiteral("text"), HotkeyConfig(KeyPositions::l, 0x1A0000)}});
    keyboard.setDecider([](const KeyEvent &) { return KeyDisposition::swallow; });
    ASSERT_TRUE(keyboard.start());

    typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
    typist.chord({XK_Caps_Lock});
    typist.chord({XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
    typist.chord({XK_Caps_Lock});
    typist.chord({XK_Control_L, XK_Super_L, XK_Alt_L, XK_Shift_L, XK_l});
    typist.chord({XK_m});
    ASSERT_TRUE(lineReads(*window, "m")) << window->text("line").toStdString();
    ASSERT_TRUE(waitUntil([&] { return recorder.sawKey(46); })); // M
    QList<std::pair<bool, uint64_t>> presses; // hotkey?, modifiers of every L
    for (const KeyEvent &e : recorder.keys)
        if (e.keyCode == KeyPositions::l)
            presses.append({e.hotkey, e.modifiers});
    const QList<std::pair<bool, uint64_t>> expected{
        {true, 0x1A0000}, {true, 0x1A0000}, {false, 0x1E0000}};
    EXPECT_EQ(presses, expected);
}
