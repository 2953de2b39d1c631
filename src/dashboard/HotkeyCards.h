#pragma once

#include "engine/HotkeySlots.h"
#include "model/AppSettings.h"

#include <QList>

namespace tessaryn {

class HotkeyManager;
class StorageManager;

// The eight configurable hotkeys as the Hotkeys page lists them: each slot with its texts and
// what its recorder takes.
struct HotkeyCard : HotkeySlot {
    const char *titleKey;
    const char *subtitleKey;
    bool allowModifiersOnly;
    double AppSettings::*silenceTimeout; // null: no time-out field
    // The recorder takes a key without modifiers: only for a hotkey that acts during an
    // interaction alone, so that it never swallows normal typing.
    bool allowBareKey;
};

const QList<HotkeyCard> &hotkeyCards();

// Copies the hotkey settings into the listener. While the dashboard records a hotkey the
// listener is kept from acting (every hotkey switched off in its copy, the settings untouched),
// so the keys being recorded reach the recorder; afterwards the copy follows the settings again.
class HotkeyListenerCopy {
public:
    HotkeyListenerCopy(HotkeyManager *listener, StorageManager *storage)
        : m_listener(listener), m_storage(storage) {}
    ~HotkeyListenerCopy();
    HotkeyListenerCopy(const HotkeyListenerCopy &) = delete;
    HotkeyListenerCopy &operator=(const HotkeyListenerCopy &) = delete;

    HotkeyManager *listener() const { return m_listener; }

    // One card's hotkey and switch, or the global switch, from the settings.
    void copyCard(const HotkeyCard &card);
    void copyGlobal();
    void copyAll();

    // Nested: the listener acts again when the last recording ends.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspensions > 0; }

private:
    void silence();
    void writeCard(const HotkeyCard &card);
    void writeGlobal();

    HotkeyManager *m_listener;
    StorageManager *m_storage;
    int m_suspensions = 0;
    bool m_quickAskWasEnabled = true;
};

} // namespace tessaryn
