#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace tessaryn {

// Modifier flag values as stored in settings files (portable key-position semantics).
namespace ModifierFlag {
inline constexpr uint64_t shift = 0x20000;
inline constexpr uint64_t control = 0x40000;
inline constexpr uint64_t option = 0x80000;  // Alt on Linux
inline constexpr uint64_t command = 0x100000; // Super on Linux
inline constexpr uint64_t mask = 0x1E0000;
} // namespace ModifierFlag

// One hotkey: a virtual key code (ANSI key positions) and modifier flags.
struct HotkeyConfig {
    uint16_t keyCode = 0;
    uint64_t modifiers = 0;

    HotkeyConfig() = default;
    HotkeyConfig(uint16_t code, uint64_t flags) : keyCode(code), modifiers(flags) {}

    // Equality compares the complete raw value of the flags.
    bool operator==(const HotkeyConfig &) const = default;

    // Only the four hotkey flags.
    uint64_t relevantModifiers() const { return modifiers & ModifierFlag::mask; }

    QJsonObject toJson() const;
    // Both keys are required; a missing or mistyped key gives nothing and sets *error.
    static std::optional<HotkeyConfig> fromJson(const QJsonValue &value, QString *error = nullptr);

    QString displayString() const;
    // The display string of a hotkey whose key code 0 is the A key (every hotkey but the
    // modifier-only chords of voice input and dictation): the key's name always follows.
    QString keyDisplayString() const;
    static QString keyName(uint16_t keyCode);
};

} // namespace tessaryn
