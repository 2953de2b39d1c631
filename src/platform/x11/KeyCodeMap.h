#pragma once

#include <QList>

#include <cstdint>
#include <optional>

namespace tessaryn {

// Key positions are mapped by KeyPositions (model/KeyPositions.h). Modifier flags map to X core
// modifier bits: shift = Shift, control = Control, option = the bit that holds Alt,
// command = the bit that holds Super (both looked up from the server's modifier map).
class KeyCodeMap {
public:
    // X core modifier bits (the values of the X protocol, kept here so that no X header is
    // needed by users of this class).
    static constexpr unsigned shiftMask = 1u << 0;
    static constexpr unsigned lockMask = 1u << 1;
    static constexpr unsigned controlMask = 1u << 2;
    static constexpr unsigned mod1Mask = 1u << 3;
    static constexpr unsigned mod2Mask = 1u << 4;
    static constexpr unsigned mod4Mask = 1u << 6;

    // Which core bits carry Alt, Super and NumLock on this keyboard (0: none).
    struct X11Modifiers {
        unsigned alt = 0;
        unsigned super = 0;
        unsigned numLock = 0;
        bool operator==(const X11Modifiers &) const = default;
    };
    // The usual layout of a PC keyboard under X.
    static constexpr X11Modifiers standardModifiers{mod1Mask, mod4Mask, mod2Mask};

    // The four hotkey flags held in an X modifier state; locks never count.
    static uint64_t flagsFromX11State(unsigned state, const X11Modifiers &modifiers);
    // The core modifier bits of a flag set; nothing when a needed modifier has no bit.
    static std::optional<unsigned> x11StateFromFlags(uint64_t flags, const X11Modifiers &modifiers);
    // The lock bits a grab must be repeated with, so that Caps Lock and NumLock never matter.
    static QList<unsigned> lockVariants(const X11Modifiers &modifiers);
};

} // namespace tessaryn
