#include "dashboard/HotkeyCards.h"

#include "engine/HotkeyManager.h"
#include "model/StorageManager.h"

namespace tessaryn {

const QList<HotkeyCard> &hotkeyCards()
{
    using S = AppSettings;
    using M = HotkeyManager;
    static const QList<HotkeyCard> cards = {
        {"textInput", "textInputSubtitle", &S::toggleHotkey, &S::toggleHotkeyEnabled, &M::toggleHotkey,
         &M::toggleHotkeyEnabled, false, nullptr, M::textInputName, false},
        {"floatingInput", "floatingInputSubtitle", &S::floatingInputHotkey, &S::floatingInputHotkeyEnabled,
         &M::floatingInputHotkey, &M::floatingInputHotkeyEnabled, false, nullptr, M::floatingInputName, false},
        {"hotkeysToggle", "hotkeysToggleSubtitle", &S::toggleAllHotkeysHotkey, &S::toggleAllHotkeysHotkeyEnabled,
         &M::toggleAllHotkeysHotkey, &M::toggleAllHotkeysHotkeyEnabled, false, nullptr, M::toggleAllName, false},
        {"video", "videoSubtitle", &S::videoHotkey, &S::videoHotkeyEnabled, &M::videoHotkey, &M::videoHotkeyEnabled,
         false, nullptr, M::videoName, false},
        {"voiceInput", "voiceInputSubtitle", &S::voiceHotkey, &S::voiceHotkeyEnabled, &M::voiceHotkey,
         &M::voiceHotkeyEnabled, true, &S::voiceInputSilenceTimeoutSeconds, M::voiceName, false},
        {"voiceDictation", "voiceDictationSubtitle", &S::voiceDictationHotkey, &S::voiceDictationHotkeyEnabled,
         &M::voiceDictationHotkey, &M::voiceDictationHotkeyEnabled, true, &S::voiceDictationSilenceTimeoutSeconds,
         M::voiceDictationName, false},
        {"autoReply", "autoReplySubtitle", &S::autoReplyHotkey, &S::autoReplyHotkeyEnabled, &M::autoReplyHotkey,
         &M::autoReplyHotkeyEnabled, false, nullptr, M::autoReplyName, false},
        {"interrupt", "interruptSubtitle", &S::cancelHotkey, &S::cancelHotkeyEnabled, &M::cancelHotkey,
         &M::cancelHotkeyEnabled, false, nullptr, M::cancelName, true},
    };
    return cards;
}

HotkeyListenerCopy::~HotkeyListenerCopy()
{
    // A window closed while recording must not leave the listener deaf.
    if (m_suspensions > 0) {
        m_suspensions = 1;
        resume();
    }
}

void HotkeyListenerCopy::copyCard(const HotkeyCard &card)
{
    if (!m_listener || !m_storage)
        return;
    const AppSettings &settings = m_storage->settings();
    m_listener->*card.listenerHotkey = settings.*card.hotkey;
    m_listener->*card.listenerEnabled = isSuspended() ? false : settings.*card.enabled;
}

void HotkeyListenerCopy::copyGlobal()
{
    if (m_listener && m_storage)
        m_listener->hotkeysEnabled = isSuspended() ? false : m_storage->settings().hotkeysEnabled;
}

void HotkeyListenerCopy::copyAll()
{
    for (const HotkeyCard &card : hotkeyCards())
        copyCard(card);
    copyGlobal();
}

void HotkeyListenerCopy::silence()
{
    for (const HotkeyCard &card : hotkeyCards())
        m_listener->*card.listenerEnabled = false;
    m_listener->quickAskHotkeyEnabled = false;
    m_listener->hotkeysEnabled = false;
}

void HotkeyListenerCopy::suspend()
{
    if (!m_listener)
        return;
    if (m_suspensions++ == 0) {
        m_quickAskWasEnabled = m_listener->quickAskHotkeyEnabled;
        silence();
    }
}

void HotkeyListenerCopy::resume()
{
    if (!m_listener || m_suspensions == 0)
        return;
    if (--m_suspensions > 0)
        return;
    m_listener->quickAskHotkeyEnabled = m_quickAskWasEnabled;
    copyAll();
}

} // namespace tessaryn
