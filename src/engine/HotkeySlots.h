#pragma once

#include "engine/HotkeyManager.h"
#include "model/AppSettings.h"

#include <array>

namespace tessaryn {

// The eight configurable hotkeys, each with its setting, the listener's copy of the same name,
// the field of the listener's published set and the name it is grabbed (and reported) under.
// Everything that copies hotkeys from one of these to another loops over this table.
struct HotkeySlot {
    HotkeyConfig AppSettings::*hotkey;
    bool AppSettings::*enabled;
    HotkeyConfig HotkeyManager::*listenerHotkey;
    bool HotkeyManager::*listenerEnabled;
    HotkeyConfig HotkeyManager::Hotkeys::*publishedHotkey;
    bool HotkeyManager::Hotkeys::*publishedEnabled;
    const char *listenerName;
};

// In the order the Hotkeys page lists them.
const std::array<HotkeySlot, 8> &hotkeySlots();
// The slot of a setting's hotkey field.
const HotkeySlot &hotkeySlot(HotkeyConfig AppSettings::*hotkey);

} // namespace tessaryn
