#pragma once

#include "platform/GlobalKeyboard.h"
#include "model/KeyPositions.h"
#include "platform/x11/KeyCodeMap.h"

#include <QSet>

#include <cstdint>
#include <optional>

struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace tessaryn {

// The keyboard's bookkeeping without any X connection: it follows every raw key event of
// the session with an xkbcommon state, turns key-downs into text (dead keys composed), tells
// autorepeat from new presses, follows the four hotkey modifiers and keeps the key-downs of
// grabbed combinations out of the observed stream (the grab reports those itself).
// Used on the keyboard's thread only.
class X11GlobalKeyboardTracker {
public:
    struct Output {
        std::optional<KeyEvent> keyDown;
        std::optional<ModifierChange> modifiers;
    };

    // Takes its own reference to the keymap. composeLocale: the locale whose compose table
    // turns dead keys into text (none: dead keys give no text).
    X11GlobalKeyboardTracker(xkb_keymap *keymap, KeyCodeMap::X11Modifiers modifiers,
                             const char *composeLocale = nullptr);
    ~X11GlobalKeyboardTracker();
    X11GlobalKeyboardTracker(const X11GlobalKeyboardTracker &) = delete;
    X11GlobalKeyboardTracker &operator=(const X11GlobalKeyboardTracker &) = delete;

    // A new keyboard layout: the state starts again (keys held now are no longer known).
    void setKeymap(xkb_keymap *keymap, KeyCodeMap::X11Modifiers modifiers);
    const KeyCodeMap::X11Modifiers &x11Modifiers() const { return m_x11Modifiers; }

    // The combinations that are grabbed right now (key code and the four flags).
    void setGrabbedCombinations(const QList<HotkeyConfig> &combinations);
    bool isGrabbed(uint16_t keyCode, uint64_t modifiers) const;

    // A raw key event of any device. synthesized: sent by Tessaryn itself; its key-downs
    // are never reported, but they move the state like any other key.
    Output rawKey(uint32_t x11Keycode, bool pressed, bool synthesized, uint64_t timeMs);

    // A raw button press of any pointer (wheel steps included): with modifiers held it counts
    // as another key, so Ctrl+Shift+click is no modifier-only chord.
    void rawButtonPress();

    // A press that one of our grabs caught, with the X modifier state of the event. Nothing
    // when the key has no stored key code. The event's disposition is left as pass.
    std::optional<KeyEvent> grabPress(uint32_t x11Keycode, unsigned state, uint64_t timeMs);

    uint64_t modifiers() const { return m_modifiers; }

private:
    uint64_t depressedFlags() const;
    QString textFor(uint32_t x11Keycode);
    static bool isModifierKeysym(uint32_t keysym);
    static uint64_t combinationKey(uint16_t keyCode, uint64_t modifiers);

    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    xkb_compose_table *m_composeTable = nullptr;
    xkb_compose_state *m_compose = nullptr;
    KeyCodeMap::X11Modifiers m_x11Modifiers;
    QSet<uint32_t> m_down;        // keys down, from the raw events
    QSet<uint32_t> m_grabbedDown; // grabbed presses whose key is still down
    QSet<uint64_t> m_grabbed;
    uint64_t m_modifiers = 0;
    bool m_keyWhileHeld = false;
};

} // namespace tessaryn
