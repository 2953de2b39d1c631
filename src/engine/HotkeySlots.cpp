#include "engine/HotkeySlots.h"

#include <algorithm>

namespace tessaryn {

const std::array<HotkeySlot, 8> &hotkeySlots()
{
    using S = AppSettings;
    using M = HotkeyManager;
    using P = HotkeyManager::Hotkeys;
    static const std::array<HotkeySlot, 8> table{{
        {&S::toggleHotkey, &S::toggleHotkeyEnabled, &M::toggleHotkey, &M::toggleHotkeyEnabled, &P::toggle,
         &P::toggleEnabled, M::textInputName},
        {&S::floatingInputHotkey, &S::floatingInputHotkeyEnabled, &M::floatingInputHotkey,
         &M::floatingInputHotkeyEnabled, &P::floating, &P::floatingEnabled, M::floatingInputName},
        {&S::toggleAllHotkeysHotkey, &S::toggleAllHotkeysHotkeyEnabled, &M::toggleAllHotkeysHotkey,
         &M::toggleAllHotkeysHotkeyEnabled, &P::toggleAll, &P::toggleAllEnabled, M::toggleAllName},
        {&S::videoHotkey, &S::videoHotkeyEnabled, &M::videoHotkey, &M::videoHotkeyEnabled, &P::video,
         &P::videoEnabled, M::videoName},
        {&S::voiceHotkey, &S::voiceHotkeyEnabled, &M::voiceHotkey, &M::voiceHotkeyEnabled, &P::voice,
         &P::voiceEnabled, M::voiceName},
        {&S::voiceDictationHotkey, &S::voiceDictationHotkeyEnabled, &M::voiceDictationHotkey,
         &M::voiceDictationHotkeyEnabled, &P::voiceDictation, &P::voiceDictationEnabled, M::voiceDictationName},
        {&S::autoReplyHotkey, &S::autoReplyHotkeyEnabled, &M::autoReplyHotkey, &M::autoReplyHotkeyEnabled,
         &P::autoReply, &P::autoReplyEnabled, M::autoReplyName},
        {&S::cancelHotkey, &S::cancelHotkeyEnabled, &M::cancelHotkey, &M::cancelHotkeyEnabled, &P::cancel,
         &P::cancelEnabled, M::cancelName},
    }};
    return table;
}

const HotkeySlot &hotkeySlot(HotkeyConfig AppSettings::*hotkey)
{
    const auto &table = hotkeySlots();
    return *std::find_if(table.begin(), table.end(), [hotkey](const HotkeySlot &s) { return s.hotkey == hotkey; });
}

} // namespace tessaryn
