#include "support/FakeGlobalKeyboard.h"

namespace tessaryn::test {

bool FakeGlobalKeyboard::start(QString *errorReason)
{
    if (!m_startFailure.isEmpty()) {
        if (errorReason)
            *errorReason = m_startFailure;
        return false;
    }
    m_running = true;
    grab();
    return true;
}

void FakeGlobalKeyboard::setHotkeys(const QList<HotkeyGrab> &hotkeys)
{
    m_hotkeys = hotkeys;
    if (m_running)
        grab();
}

void FakeGlobalKeyboard::grab()
{
    QStringList unavailable;
    for (const HotkeyGrab &hotkey : std::as_const(m_hotkeys))
        if (m_taken.contains(hotkey.name))
            unavailable.append(hotkey.name);
    if (unavailable != m_unavailable) {
        m_unavailable = unavailable;
        Q_EMIT unavailableHotkeysChanged(m_unavailable);
    }
}

void FakeGlobalKeyboard::setTakenHotkeys(const QStringList &names)
{
    m_taken = names;
}

bool FakeGlobalKeyboard::isGrabbed(uint16_t keyCode, uint64_t modifiers) const
{
    for (const HotkeyGrab &hotkey : m_hotkeys)
        if (!m_unavailable.contains(hotkey.name) && hotkey.combination.keyCode == keyCode
            && hotkey.combination.relevantModifiers() == (modifiers & ModifierFlag::mask))
            return true;
    return false;
}

KeyDisposition FakeGlobalKeyboard::press(uint16_t keyCode, uint64_t modifiers,
                                         const QString &characters, bool isRepeat)
{
    KeyEvent event;
    event.keyCode = keyCode;
    event.modifiers = modifiers & ModifierFlag::mask;
    event.characters = characters;
    event.isRepeat = isRepeat;
    if (m_running && isGrabbed(keyCode, modifiers)) {
        event.hotkey = true;
        if (isRepeat)
            event.disposition = m_lastDisposition.value(keyCode, KeyDisposition::pass);
        else
            event.disposition = m_decider ? m_decider(event) : KeyDisposition::pass;
        m_lastDisposition.insert(keyCode, event.disposition);
        m_dispositions.append(event.disposition);
    }
    if (m_running)
        Q_EMIT keyPressed(event);
    return event.disposition;
}

void FakeGlobalKeyboard::setModifiers(uint64_t modifiers, bool keyPressedWhileHeld)
{
    modifiers &= ModifierFlag::mask;
    if (!m_running || modifiers == m_modifiers)
        return;
    const ModifierChange change{modifiers, m_modifiers, keyPressedWhileHeld};
    m_modifiers = modifiers;
    Q_EMIT modifiersChanged(change);
}

} // namespace tessaryn::test
