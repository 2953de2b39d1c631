#include "platform/x11/X11GlobalKeyboardTracker.h"

#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <memory>

using namespace tessaryn;

namespace {

constexpr uint64_t kShift = ModifierFlag::shift;
constexpr uint64_t kControl = ModifierFlag::control;
constexpr uint64_t kOption = ModifierFlag::option;
constexpr uint64_t kCommand = ModifierFlag::command;

// X keycodes of a PC keyboard (evdev + 8).
enum X : uint32_t {
    xA = 38, xE = 26, xL = 46, xT = 28, xApostrophe = 48, xShiftL = 50, xControlL = 37,
    xAltL = 64, xSuperL = 133, xCapsLock = 66, xQ = 24, xRightAlt = 108
};

std::unique_ptr<X11GlobalKeyboardTracker> tracker(const char *layout = "us", const char *variant = "",
                                                  const char *composeLocale = nullptr)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    xkb_context_unref(context);
    if (!keymap)
        return nullptr;
    auto t = std::make_unique<X11GlobalKeyboardTracker>(keymap, KeyCodeMap::standardModifiers,
                                                        composeLocale);
    xkb_keymap_unref(keymap);
    return t;
}

// Presses and releases a key and returns the text of the key-down it produced.
QString type(X11GlobalKeyboardTracker &t, uint32_t key)
{
    const auto out = t.rawKey(key, true, false, 0);
    t.rawKey(key, false, false, 0);
    return out.keyDown ? out.keyDown->characters : QStringLiteral("<none>");
}

} // namespace

TEST(KeyboardTracker, TurnsKeyDownsIntoTextWithShiftAndCapsLock)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    auto down = t->rawKey(xA, true, false, 42);
    ASSERT_TRUE(down.keyDown);
    EXPECT_EQ(down.keyDown->keyCode, 0);
    EXPECT_EQ(down.keyDown->characters, "a");
    EXPECT_EQ(down.keyDown->modifiers, 0u);
    EXPECT_EQ(down.keyDown->timestampMs, 42u);
    EXPECT_FALSE(down.keyDown->hotkey);
    EXPECT_FALSE(t->rawKey(xA, false, false, 43).keyDown);

    // Shift: its press and release are modifier changes, not key-downs.
    auto shift = t->rawKey(xShiftL, true, false, 0);
    EXPECT_FALSE(shift.keyDown);
    ASSERT_TRUE(shift.modifiers);
    EXPECT_EQ(shift.modifiers->modifiers, kShift);
    const auto shifted = t->rawKey(xA, true, false, 0);
    ASSERT_TRUE(shifted.keyDown);
    EXPECT_EQ(shifted.keyDown->characters, "A");
    EXPECT_EQ(shifted.keyDown->modifiers, kShift);
    t->rawKey(xA, false, false, 0);
    auto released = t->rawKey(xShiftL, false, false, 0);
    ASSERT_TRUE(released.modifiers);
    EXPECT_EQ(released.modifiers->modifiers, 0u);
    EXPECT_EQ(released.modifiers->previousModifiers, kShift);

    // Caps Lock gives capitals but never counts as shift.
    EXPECT_FALSE(t->rawKey(xCapsLock, true, false, 0).modifiers);
    t->rawKey(xCapsLock, false, false, 0);
    const auto capital = t->rawKey(xA, true, false, 0);
    ASSERT_TRUE(capital.keyDown);
    EXPECT_EQ(capital.keyDown->characters, "A");
    EXPECT_EQ(capital.keyDown->modifiers, 0u);
}

TEST(KeyboardTracker, TellsAutorepeatFromNewPressesAndToleratesStrayReleases)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    EXPECT_FALSE(t->rawKey(xA, true, false, 0).keyDown->isRepeat);
    EXPECT_TRUE(t->rawKey(xA, true, false, 0).keyDown->isRepeat);
    EXPECT_TRUE(t->rawKey(xA, true, false, 0).keyDown->isRepeat);
    t->rawKey(xA, false, false, 0);
    t->rawKey(xA, false, false, 0); // a second release, as some senders produce
    EXPECT_FALSE(t->rawKey(xA, true, false, 0).keyDown->isRepeat);
    t->rawKey(xA, false, false, 0);
    // A stray modifier release leaves the modifiers alone.
    EXPECT_FALSE(t->rawKey(xControlL, false, false, 0).modifiers);
    EXPECT_EQ(t->modifiers(), 0u);
}

TEST(KeyboardTracker, ReportsModifierChordsAndWhetherAKeyWentDownMeanwhile)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    struct Step {
        uint32_t key;
        bool pressed;
        bool expectChange;
        uint64_t modifiers;
        bool keyWhileHeld;
    };
    // A clean Control+Option chord, then Control+Option+T (a shortcut), then the clean chord
    // again: only the shortcut's changes carry the key.
    const Step steps[] = {
        {xControlL, true, true, kControl, false},
        {xAltL, true, true, kControl | kOption, false},
        {xAltL, false, true, kControl, false},
        {xControlL, false, true, 0, false},
        {xControlL, true, true, kControl, false},
        {xAltL, true, true, kControl | kOption, false},
        {xT, true, false, 0, false},
        {xT, false, false, 0, false},
        {xAltL, false, true, kControl, true},
        {xControlL, false, true, 0, true},
        {xShiftL, true, true, kShift, false},
        {xSuperL, true, true, kShift | kCommand, false},
        {xSuperL, false, true, kShift, false},
        {xShiftL, false, true, 0, false},
    };
    int i = 0;
    for (const Step &s : steps) {
        const auto out = t->rawKey(s.key, s.pressed, false, 0);
        ASSERT_EQ(out.modifiers.has_value(), s.expectChange) << "step " << i;
        if (s.expectChange) {
            EXPECT_EQ(out.modifiers->modifiers, s.modifiers) << "step " << i;
            EXPECT_EQ(out.modifiers->keyPressedWhileHeld, s.keyWhileHeld) << "step " << i;
        }
        ++i;
    }
    // A key typed with no modifier held does not spoil the next chord.
    type(*t, xA);
    t->rawKey(xControlL, true, false, 0);
    EXPECT_FALSE(t->rawKey(xControlL, false, false, 0).modifiers->keyPressedWhileHeld);
}

TEST(KeyboardTracker, AButtonPressedWhileModifiersAreHeldCountsAsAKey)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    // Ctrl+Shift+click: no clean chord.
    t->rawKey(xControlL, true, false, 0);
    t->rawKey(xShiftL, true, false, 0);
    t->rawButtonPress();
    t->rawKey(xShiftL, false, false, 0);
    const auto up = t->rawKey(xControlL, false, false, 0);
    ASSERT_TRUE(up.modifiers);
    EXPECT_TRUE(up.modifiers->keyPressedWhileHeld);
    // A click with nothing held does not spoil the next chord.
    t->rawButtonPress();
    t->rawKey(xControlL, true, false, 0);
    t->rawKey(xShiftL, true, false, 0);
    t->rawKey(xShiftL, false, false, 0);
    EXPECT_FALSE(t->rawKey(xControlL, false, false, 0).modifiers->keyPressedWhileHeld);
}

TEST(KeyboardTracker, AltGrIsNotAltAndKeepsItsCharacters)
{
    auto t = tracker("de");
    ASSERT_TRUE(t);
    t->rawKey(xRightAlt, true, false, 0); // ISO Level 3 Shift
    const auto at = t->rawKey(xQ, true, false, 0);
    t->rawKey(xQ, false, false, 0);
    t->rawKey(xRightAlt, false, false, 0);
    ASSERT_TRUE(at.keyDown);
    EXPECT_EQ(at.keyDown->characters, "@");
    EXPECT_EQ(at.keyDown->modifiers & kOption, 0u);
    // Alt itself is the option flag.
    t->rawKey(xAltL, true, false, 0);
    const auto alt = t->rawKey(xQ, true, false, 0);
    t->rawKey(xQ, false, false, 0);
    t->rawKey(xAltL, false, false, 0);
    ASSERT_TRUE(alt.keyDown);
    EXPECT_EQ(alt.keyDown->modifiers, kOption);
}

TEST(KeyboardTracker, KeepsGrabbedCombinationsAndOurOwnKeysOutOfTheTypedStream)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    t->setGrabbedCombinations({HotkeyConfig(37, kCommand | kOption | kShift), HotkeyConfig(53, 0)});
    for (uint32_t k : {xSuperL, xAltL, xShiftL})
        t->rawKey(k, true, false, 0);
    EXPECT_FALSE(t->rawKey(xL, true, false, 0).keyDown) << "the grab reports this press";
    t->rawKey(xL, false, false, 0);
    t->rawKey(xSuperL, false, false, 0);
    // Alt+Shift+L is no grabbed combination: observed as usual.
    const auto other = t->rawKey(xL, true, false, 0);
    ASSERT_TRUE(other.keyDown);
    EXPECT_EQ(other.keyDown->modifiers, kOption | kShift);
    t->rawKey(xL, false, false, 0);
    t->rawKey(xAltL, false, false, 0);
    t->rawKey(xShiftL, false, false, 0);

    // Our synthesized Control+A: no key-down, but the modifiers follow it.
    const auto control = t->rawKey(xControlL, true, true, 0);
    ASSERT_TRUE(control.modifiers);
    EXPECT_EQ(control.modifiers->modifiers, kControl);
    EXPECT_FALSE(t->rawKey(xA, true, true, 0).keyDown);
    t->rawKey(xA, false, true, 0);
    const auto up = t->rawKey(xControlL, false, true, 0);
    ASSERT_TRUE(up.modifiers);
    EXPECT_TRUE(up.modifiers->keyPressedWhileHeld) << "a synthesized shortcut is no clean chord";
    EXPECT_EQ(type(*t, xA), "a");
}

TEST(KeyboardTracker, DescribesGrabbedPressesFromTheirModifierState)
{
    auto t = tracker();
    ASSERT_TRUE(t);
    using M = KeyCodeMap;
    const unsigned state = M::mod4Mask | M::mod1Mask | M::shiftMask | M::lockMask | M::mod2Mask;
    t->rawKey(xL, true, false, 0);
    auto first = t->grabPress(xL, state, 7);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->keyCode, 37);
    EXPECT_EQ(first->modifiers, kCommand | kOption | kShift);
    EXPECT_TRUE(first->hotkey);
    EXPECT_FALSE(first->isRepeat);
    // Held down: the server repeats the press.
    t->rawKey(xL, true, false, 0);
    EXPECT_TRUE(t->grabPress(xL, state, 8)->isRepeat);
    t->rawKey(xL, false, false, 0);
    t->rawKey(xL, true, false, 0);
    EXPECT_FALSE(t->grabPress(xL, state, 9)->isRepeat);
    EXPECT_FALSE(t->grabPress(3, 0, 0)) << "a key code without a stored key";
}

TEST(KeyboardTracker, ComposesDeadKeys)
{
    auto t = tracker("us", "intl", "en_US.UTF-8");
    ASSERT_TRUE(t);
    const auto dead = t->rawKey(xApostrophe, true, false, 0);
    t->rawKey(xApostrophe, false, false, 0);
    ASSERT_TRUE(dead.keyDown);
    if (!dead.keyDown->characters.isEmpty())
        GTEST_SKIP() << "no compose table for en_US.UTF-8 on this machine";
    EXPECT_EQ(type(*t, xE), QString::fromUtf8("é"));
    EXPECT_EQ(type(*t, xE), "e");
}
