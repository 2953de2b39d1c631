#include "platform/x11/X11GlobalKeyboardTracker.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

namespace tessaryn {

X11GlobalKeyboardTracker::X11GlobalKeyboardTracker(xkb_keymap *keymap,
                                                   KeyCodeMap::X11Modifiers modifiers,
                                                   const char *composeLocale)
{
    if (composeLocale) {
        if (xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
            m_composeTable = xkb_compose_table_new_from_locale(context, composeLocale,
                                                               XKB_COMPOSE_COMPILE_NO_FLAGS);
            xkb_context_unref(context);
        }
        if (m_composeTable)
            m_compose = xkb_compose_state_new(m_composeTable, XKB_COMPOSE_STATE_NO_FLAGS);
    }
    setKeymap(keymap, modifiers);
}

X11GlobalKeyboardTracker::~X11GlobalKeyboardTracker()
{
    xkb_compose_state_unref(m_compose);
    xkb_compose_table_unref(m_composeTable);
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
}

void X11GlobalKeyboardTracker::setKeymap(xkb_keymap *keymap, KeyCodeMap::X11Modifiers modifiers)
{
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap ? xkb_keymap_ref(keymap) : nullptr;
    m_state = keymap ? xkb_state_new(keymap) : nullptr;
    m_x11Modifiers = modifiers;
    m_down.clear();
    m_grabbedDown.clear();
    m_modifiers = 0;
    m_keyWhileHeld = false;
    if (m_compose)
        xkb_compose_state_reset(m_compose);
}

uint64_t X11GlobalKeyboardTracker::combinationKey(uint16_t keyCode, uint64_t modifiers)
{
    return (uint64_t(keyCode) << 32) | (modifiers & ModifierFlag::mask);
}

void X11GlobalKeyboardTracker::setGrabbedCombinations(const QList<HotkeyConfig> &combinations)
{
    m_grabbed.clear();
    for (const HotkeyConfig &c : combinations)
        m_grabbed.insert(combinationKey(c.keyCode, c.modifiers));
}

bool X11GlobalKeyboardTracker::isGrabbed(uint16_t keyCode, uint64_t modifiers) const
{
    return m_grabbed.contains(combinationKey(keyCode, modifiers));
}

bool X11GlobalKeyboardTracker::isModifierKeysym(uint32_t keysym)
{
    // Shift, Control, Caps/Shift Lock, Meta, Alt, Super, Hyper; the ISO level and group
    // shifts and locks; Mode_switch; Num Lock.
    return (keysym >= XKB_KEY_Shift_L && keysym <= XKB_KEY_Hyper_R)
        || (keysym >= XKB_KEY_ISO_Lock && keysym <= XKB_KEY_ISO_Last_Group_Lock)
        || keysym == XKB_KEY_Mode_switch || keysym == XKB_KEY_Num_Lock;
}

uint64_t X11GlobalKeyboardTracker::depressedFlags() const
{
    if (!m_state)
        return 0;
    // The eight real modifiers come first in every keymap, in the order of the X core bits.
    const auto mods = xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED);
    return KeyCodeMap::flagsFromX11State(mods & 0xFFu, m_x11Modifiers);
}

QString X11GlobalKeyboardTracker::textFor(uint32_t x11Keycode)
{
    if (!m_state)
        return {};
    char buffer[64];
    if (m_compose) {
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state, x11Keycode);
        if (xkb_compose_state_feed(m_compose, sym) == XKB_COMPOSE_FEED_ACCEPTED) {
            switch (xkb_compose_state_get_status(m_compose)) {
            case XKB_COMPOSE_COMPOSING:
                return {};
            case XKB_COMPOSE_COMPOSED: {
                const int n = xkb_compose_state_get_utf8(m_compose, buffer, sizeof buffer);
                xkb_compose_state_reset(m_compose);
                return n > 0 ? QString::fromUtf8(buffer, qMin(n, int(sizeof buffer) - 1)) : QString();
            }
            case XKB_COMPOSE_CANCELLED:
                xkb_compose_state_reset(m_compose);
                return {};
            case XKB_COMPOSE_NOTHING:
                break;
            }
        }
    }
    const int n = xkb_state_key_get_utf8(m_state, x11Keycode, buffer, sizeof buffer);
    return n > 0 ? QString::fromUtf8(buffer, qMin(n, int(sizeof buffer) - 1)) : QString();
}

X11GlobalKeyboardTracker::Output X11GlobalKeyboardTracker::rawKey(uint32_t x11Keycode, bool pressed,
                                                                  bool synthesized, uint64_t timeMs)
{
    Output out;
    if (!m_state)
        return out;
    const bool wasDown = m_down.contains(x11Keycode);
    if (pressed) {
        m_down.insert(x11Keycode);
        const xkb_keysym_t sym = xkb_state_key_get_one_sym(m_state, x11Keycode);
        if (!isModifierKeysym(sym)) {
            if (m_modifiers != 0)
                m_keyWhileHeld = true;
            const auto keyCode = KeyPositions::keyCodeFromX11(x11Keycode);
            if (keyCode && !synthesized && !isGrabbed(*keyCode, m_modifiers)) {
                KeyEvent event;
                event.keyCode = *keyCode;
                event.modifiers = m_modifiers;
                event.characters = textFor(x11Keycode);
                event.isRepeat = wasDown;
                event.timestampMs = timeMs;
                out.keyDown = event;
            }
        }
        if (!wasDown)
            xkb_state_update_key(m_state, x11Keycode, XKB_KEY_DOWN);
    } else {
        m_grabbedDown.remove(x11Keycode);
        // Some senders repeat releases; a release of a key that is not down changes nothing.
        if (!wasDown)
            return out;
        m_down.remove(x11Keycode);
        xkb_state_update_key(m_state, x11Keycode, XKB_KEY_UP);
    }

    const uint64_t now = depressedFlags();
    if (now != m_modifiers) {
        out.modifiers = ModifierChange{now, m_modifiers, m_keyWhileHeld};
        m_modifiers = now;
        if (now == 0)
            m_keyWhileHeld = false;
    }
    return out;
}

void X11GlobalKeyboardTracker::rawButtonPress()
{
    if (m_modifiers != 0)
        m_keyWhileHeld = true;
}

std::optional<KeyEvent> X11GlobalKeyboardTracker::grabPress(uint32_t x11Keycode, unsigned state,
                                                            uint64_t timeMs)
{
    const auto keyCode = KeyPositions::keyCodeFromX11(x11Keycode);
    if (!keyCode)
        return std::nullopt;
    KeyEvent event;
    event.keyCode = *keyCode;
    event.modifiers = KeyCodeMap::flagsFromX11State(state, m_x11Modifiers);
    event.hotkey = true;
    event.isRepeat = m_grabbedDown.contains(x11Keycode);
    event.timestampMs = timeMs;
    if (m_state) {
        char buffer[64];
        const int n = xkb_state_key_get_utf8(m_state, x11Keycode, buffer, sizeof buffer);
        if (n > 0)
            event.characters = QString::fromUtf8(buffer, qMin(n, int(sizeof buffer) - 1));
    }
    m_grabbedDown.insert(x11Keycode);
    return event;
}

} // namespace tessaryn
