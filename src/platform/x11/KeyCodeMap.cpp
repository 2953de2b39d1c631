#include "platform/x11/KeyCodeMap.h"

#include "model/HotkeyConfig.h"

namespace tessaryn {

uint64_t KeyCodeMap::flagsFromX11State(unsigned state, const X11Modifiers &modifiers)
{
    uint64_t flags = 0;
    if (state & shiftMask)
        flags |= ModifierFlag::shift;
    if (state & controlMask)
        flags |= ModifierFlag::control;
    if (modifiers.alt && (state & modifiers.alt))
        flags |= ModifierFlag::option;
    if (modifiers.super && (state & modifiers.super))
        flags |= ModifierFlag::command;
    return flags;
}

std::optional<unsigned> KeyCodeMap::x11StateFromFlags(uint64_t flags, const X11Modifiers &modifiers)
{
    unsigned state = 0;
    if (flags & ModifierFlag::shift)
        state |= shiftMask;
    if (flags & ModifierFlag::control)
        state |= controlMask;
    if (flags & ModifierFlag::option) {
        if (!modifiers.alt)
            return std::nullopt;
        state |= modifiers.alt;
    }
    if (flags & ModifierFlag::command) {
        if (!modifiers.super)
            return std::nullopt;
        state |= modifiers.super;
    }
    return state;
}

QList<unsigned> KeyCodeMap::lockVariants(const X11Modifiers &modifiers)
{
    if (!modifiers.numLock)
        return {0, lockMask};
    return {0, lockMask, modifiers.numLock, lockMask | modifiers.numLock};
}

} // namespace tessaryn
