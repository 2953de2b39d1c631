#pragma once

namespace tessaryn {

// The shortcuts Tessaryn sends to the frontmost application.
enum class KeyAction {
    copy,           // Ctrl+C (Ctrl+Shift+C in terminals, nothing in xterm)
    selectAll,      // Ctrl+A
    paste,          // Ctrl+V (Ctrl+Shift+V in terminals, Shift+Insert in xterm)
    deleteBackward, // BackSpace
    escape,         // Escape
};

// Synthesized keystrokes into the focused window. Each action is one press and release of its
// keys; modifiers the user still holds are released first so that the target sees exactly
// the chord. Main thread.
class KeySynthesizer {
public:
    virtual ~KeySynthesizer() = default;

    // False when the keys could not be sent (no window system, no key synthesis).
    virtual bool send(KeyAction action) = 0;
};

} // namespace tessaryn
