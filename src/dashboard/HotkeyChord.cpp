#include "dashboard/HotkeyChord.h"

#include "model/KeyPositions.h"

#include <algorithm>
#include <array>

namespace tessaryn {

uint64_t HotkeyChord::flagsFromQt(Qt::KeyboardModifiers modifiers)
{
    uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= ModifierFlag::shift;
    if (modifiers & Qt::ControlModifier)
        flags |= ModifierFlag::control;
    if (modifiers & Qt::AltModifier)
        flags |= ModifierFlag::option;
    if (modifiers & Qt::MetaModifier)
        flags |= ModifierFlag::command;
    return flags;
}

uint64_t HotkeyChord::flagOfModifierKey(uint16_t keyCode, bool *isModifier)
{
    uint64_t flag = 0;
    bool modifier = true;
    switch (keyCode) {
    case KeyPositions::rightCommand: case KeyPositions::command: flag = ModifierFlag::command; break;
    case KeyPositions::shift: case KeyPositions::rightShift: flag = ModifierFlag::shift; break;
    case KeyPositions::option: case KeyPositions::rightOption: flag = ModifierFlag::option; break;
    case KeyPositions::control: case KeyPositions::rightControl: flag = ModifierFlag::control; break;
    case KeyPositions::capsLock: case KeyPositions::function: break;
    default: modifier = false;
    }
    if (isModifier)
        *isModifier = modifier;
    return flag;
}

bool HotkeyChord::isFunctionKey(uint16_t keyCode)
{
    static constexpr std::array<uint16_t, 20> functionKeys{122, 120, 99, 118, 96, 97, 98, 100, 101, 109,
                                                           103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    return std::find(functionKeys.begin(), functionKeys.end(), keyCode) != functionKeys.end();
}

HotkeyChord HotkeyChord::read(uint32_t x11Keycode, Qt::KeyboardModifiers modifiers, bool allowModifiersOnly,
                              bool allowBareKey)
{
    HotkeyChord chord;
    const std::optional<uint16_t> keyCode = KeyPositions::keyCodeFromX11(x11Keycode);
    uint64_t flags = flagsFromQt(modifiers);
    bool isModifier = false;
    if (keyCode)
        flags |= flagOfModifierKey(*keyCode, &isModifier); // X reports the state before the press
    if (isModifier) {
        // A modifier going down records a chord of modifiers only where the card allows it.
        if (!allowModifiersOnly || flags == 0)
            return chord;
        chord.outcome = Outcome::store;
        chord.hotkey = HotkeyConfig(0, flags);
        return chord;
    }
    if (!keyCode) {
        chord.outcome = Outcome::refuse;
        chord.reason = Reason::unknownKey;
        return chord;
    }
    // A key alone would be swallowed in every application; function keys are the exception,
    // and so is a card whose hotkey acts only during an interaction.
    if (flags == 0 && !allowBareKey && !isFunctionKey(*keyCode)) {
        chord.outcome = Outcome::refuse;
        chord.reason = Reason::needsModifier;
        return chord;
    }
    chord.outcome = Outcome::store;
    chord.hotkey = HotkeyConfig(*keyCode, flags);
    return chord;
}

} // namespace tessaryn
