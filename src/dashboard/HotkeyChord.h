#pragma once

#include "model/HotkeyConfig.h"

#include <Qt>

#include <cstdint>

namespace tessaryn {

// What the hotkey recorder makes of one key press in the dashboard window: the key's X
// keycode is mapped back to the stored key code by position, Qt's modifiers to the four
// hotkey flags (locks never count).
struct HotkeyChord {
    enum class Outcome {
        pass,    // not for the recorder: the event goes on (a modifier on a card that needs a key)
        store,   // record `hotkey`
        refuse,  // swallowed, recording goes on: `reason` says why
    };
    enum class Reason { none, needsModifier, unknownKey };

    Outcome outcome = Outcome::pass;
    HotkeyConfig hotkey;
    Reason reason = Reason::none;

    // allowBareKey: a key without modifiers is stored too (otherwise only function keys are).
    static HotkeyChord read(uint32_t x11Keycode, Qt::KeyboardModifiers modifiers, bool allowModifiersOnly,
                            bool allowBareKey = false);

    static uint64_t flagsFromQt(Qt::KeyboardModifiers modifiers);
    // The flag a modifier key itself stands for (0 for keys that are not one of the four
    // modifiers); `isModifier` tells whether the key is a modifier or lock key at all.
    static uint64_t flagOfModifierKey(uint16_t keyCode, bool *isModifier = nullptr);
    static bool isFunctionKey(uint16_t keyCode);
};

} // namespace tessaryn
