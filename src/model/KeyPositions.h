#pragma once

#include <cstdint>
#include <optional>

namespace tessaryn {

// Stored key codes name key positions of an ANSI keyboard (the values settings files keep).
// Linux input (evdev) codes name positions too, so the mapping is a fixed table, and an X
// server's keycode is the evdev code + 8. Every layer may use these names and the mapping.
class KeyPositions {
public:
    static constexpr uint16_t a = 0;
    static constexpr uint16_t g = 5;
    static constexpr uint16_t p = 35;
    static constexpr uint16_t returnKey = 36;
    static constexpr uint16_t l = 37;
    static constexpr uint16_t k = 40;
    static constexpr uint16_t tab = 48;
    static constexpr uint16_t space = 49;
    static constexpr uint16_t grave = 50;
    static constexpr uint16_t deleteBackward = 51;
    static constexpr uint16_t escape = 53;
    static constexpr uint16_t rightCommand = 54;
    static constexpr uint16_t command = 55;
    static constexpr uint16_t shift = 56;
    static constexpr uint16_t capsLock = 57;
    static constexpr uint16_t option = 58;
    static constexpr uint16_t control = 59;
    static constexpr uint16_t rightShift = 60;
    static constexpr uint16_t rightOption = 61;
    static constexpr uint16_t rightControl = 62;
    static constexpr uint16_t function = 63;
    static constexpr uint16_t keypadEnter = 76;
    static constexpr uint16_t forwardDelete = 117;

    static std::optional<uint16_t> evdevFromKeyCode(uint16_t keyCode);
    static std::optional<uint16_t> keyCodeFromEvdev(uint16_t evdev);
    static std::optional<uint32_t> x11FromKeyCode(uint16_t keyCode);
    static std::optional<uint16_t> keyCodeFromX11(uint32_t x11Keycode);
};

} // namespace tessaryn
