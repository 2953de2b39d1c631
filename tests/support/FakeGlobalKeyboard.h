#pragma once

#include "platform/GlobalKeyboard.h"

#include <QHash>
#include <QList>

namespace tessaryn::test {

// In-memory global keyboard: tests press keys and change modifiers; presses of a grabbed
// combination go through the installed decider like on the real keyboard, and every
// disposition it gave is recorded.
class FakeGlobalKeyboard : public GlobalKeyboard {
    Q_OBJECT
public:
    using GlobalKeyboard::GlobalKeyboard;

    bool start(QString *errorReason = nullptr) override;
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    // Like the real keyboard, every new set of hotkeys is grabbed afresh while running.
    void setHotkeys(const QList<HotkeyGrab> &hotkeys) override;
    void setDecider(Decider decider) override { m_decider = std::move(decider); }
    QStringList unavailableHotkeys() const override { return m_unavailable; }

    // Script: start fails with this reason (empty: start succeeds).
    void setStartFailure(const QString &reason) { m_startFailure = reason; }
    // Script: these hotkey names count as taken by another program (from the next grab on).
    void setTakenHotkeys(const QStringList &names);

    // A key-down; returns what happened to it (pass for keys that are not grabbed). Emits
    // keyPressed like the real keyboard (at once, as the main thread is the caller here).
    KeyDisposition press(uint16_t keyCode, uint64_t modifiers, const QString &characters = {},
                         bool isRepeat = false);
    // Modifiers go from the current set to `modifiers`.
    void setModifiers(uint64_t modifiers, bool keyPressedWhileHeld = false);

    const QList<HotkeyGrab> &hotkeys() const { return m_hotkeys; }
    const QList<KeyDisposition> &dispositions() const { return m_dispositions; }
    bool isGrabbed(uint16_t keyCode, uint64_t modifiers) const;

private:
    void grab();

    bool m_running = false;
    QString m_startFailure;
    QStringList m_taken;
    QStringList m_unavailable;
    QList<HotkeyGrab> m_hotkeys;
    Decider m_decider;
    QList<KeyDisposition> m_dispositions;
    QHash<uint16_t, KeyDisposition> m_lastDisposition;
    uint64_t m_modifiers = 0;
};

} // namespace tessaryn::test
