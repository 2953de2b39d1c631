#pragma once

#include "model/HotkeyConfig.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace tessaryn {

// What happens to a grabbed hotkey press: kept from the focused window, or handed on to it.
enum class KeyDisposition { pass, swallow };

// One key-down of the session, in the stored key-position terms of HotkeyConfig.
struct KeyEvent {
    uint16_t keyCode = 0;        // virtual key code (ANSI key position)
    uint64_t modifiers = 0;      // shift, control, option, command held at the press
    QString characters;          // the text the key produced with the current layout, may be empty
    bool isRepeat = false;       // autorepeat of a key that is still down
    bool hotkey = false;         // matched one of the grabbed combinations
    KeyDisposition disposition = KeyDisposition::pass; // what was done with a grabbed press
    uint64_t timestampMs = 0;    // server time of the event
};

// A change of the four hotkey modifiers (modifier-only chords are built on these).
struct ModifierChange {
    uint64_t modifiers = 0;         // held now
    uint64_t previousModifiers = 0; // held before this change
    // A key other than a modifier, or a pointer button, went down since the last moment no
    // modifier was held.
    bool keyPressedWhileHeld = false;
};

// A combination that may need swallowing, with the name that reports use for it.
struct HotkeyGrab {
    QString name;
    HotkeyConfig combination;
};

// The desktop's keyboard as the hotkey listener needs it: grabs of exactly the configured
// combinations, each press swallowed or passed on by a decision taken off the main thread;
// every other key-down and every modifier change observed (never swallowed) and delivered
// on the main thread. Keys that Tessaryn synthesizes itself are never delivered as typing.
class GlobalKeyboard : public QObject {
    Q_OBJECT
public:
    // Called off the main thread (on a thread of the keyboard's own) for every new press of a
    // grabbed combination, while the desktop's keyboard is frozen. It must answer at once from
    // state it can read without waiting (atomics, a published copy); an answer that does not
    // come within the keyboard's bound counts as pass. Autorepeat of a grabbed key gets the
    // answer of its first press without asking again; our own synthesized keys always pass.
    using Decider = std::function<KeyDisposition(const KeyEvent &)>;

    using QObject::QObject;
    ~GlobalKeyboard() override = default;

    // Starts listening; on failure returns false and a reason a user can read.
    virtual bool start(QString *errorReason = nullptr) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    // Replaces the grabbed combinations (also while running): exactly these are grabbed, so
    // the caller leaves modifier-only chords out. Hotkeys that share a combination share
    // one grab.
    virtual void setHotkeys(const QList<HotkeyGrab> &hotkeys) = 0;
    virtual void setDecider(Decider decider) = 0;

    // Names of the hotkeys that could not be registered (another program holds them).
    virtual QStringList unavailableHotkeys() const = 0;

Q_SIGNALS:
    // Every key-down except those of modifier keys, in the order typed; grabbed presses carry
    // hotkey = true and what the decider made of them. Keys Tessaryn synthesized are left out.
    void keyPressed(const tessaryn::KeyEvent &event);
    // Every change of the four hotkey modifiers (whoever pressed them).
    void modifiersChanged(const tessaryn::ModifierChange &change);
    void unavailableHotkeysChanged(const QStringList &names);
};

} // namespace tessaryn

Q_DECLARE_METATYPE(tessaryn::KeyEvent)
Q_DECLARE_METATYPE(tessaryn::ModifierChange)
