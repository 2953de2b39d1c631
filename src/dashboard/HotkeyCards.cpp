#include "dashboard/HotkeyCards.h"

#include "engine/HotkeyManager.h"
#include "model/StorageManager.h"

namespace tessaryn {

const QList<HotkeyCard> &hotkeyCards()
{
    using S = AppSettings;
    const auto card = [](HotkeyConfig S::*hotkey, const char *title, const char *subtitle,
                         bool allowModifiersOnly = false, double S::*silenceTimeout = nullptr,
                         bool allowBareKey = false) {
        return HotkeyCard{{hotkeySlot(hotkey)}, title, subtitle, allowModifiersOnly, silenceTimeout, allowBareKey};
    };
    static const QList<HotkeyCard> cards = {
        card(&S::toggleHotkey, "textInput", "textInputSubtitle"),
        card(&S::floatingInputHotkey, "floatingInput", "floatingInputSubtitle"),
        card(&S::toggleAllHotkeysHotkey, "hotkeysToggle", "hotkeysToggleSubtitle"),
        card(&S::videoHotkey, "video", "videoSubtitle"),
        card(&S::voiceHotkey, "voiceInput", "voiceInputSubtitle", true, &S::voiceInputSilenceTimeoutSeconds),
        card(&S::voiceDictationHotkey, "voiceDictation", "voiceDictationSubtitle", true,
             &S::voiceDictationSilenceTimeoutSeconds),
        card(&S::autoReplyHotkey, "autoReply", "autoReplySubtitle"),
        card(&S::cancelHotkey, "interrupt", "interruptSubtitle", false, nullptr, true),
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

void HotkeyListenerCopy::writeCard(const HotkeyCard &card)
{
    const AppSettings &settings = m_storage->settings();
    m_listener->*card.listenerHotkey = settings.*card.hotkey;
    m_listener->*card.listenerEnabled = isSuspended() ? false : settings.*card.enabled;
}

void HotkeyListenerCopy::writeGlobal()
{
    m_listener->hotkeysEnabled = isSuspended() ? false : m_storage->settings().hotkeysEnabled;
}

void HotkeyListenerCopy::copyCard(const HotkeyCard &card)
{
    if (!m_listener || !m_storage)
        return;
    writeCard(card);
    m_listener->applyHotkeys();
}

void HotkeyListenerCopy::copyGlobal()
{
    if (!m_listener || !m_storage)
        return;
    writeGlobal();
    m_listener->applyHotkeys();
}

void HotkeyListenerCopy::copyAll()
{
    if (!m_listener || !m_storage)
        return;
    for (const HotkeyCard &card : hotkeyCards())
        writeCard(card);
    writeGlobal();
    m_listener->applyHotkeys();
}

void HotkeyListenerCopy::silence()
{
    for (const HotkeyCard &card : hotkeyCards())
        m_listener->*card.listenerEnabled = false;
    m_listener->quickAskHotkeyEnabled = false;
    m_listener->hotkeysEnabled = false;
    m_listener->applyHotkeys();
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
