#pragma once

#include "platform/GlobalKeyboard.h"
#include "platform/x11/X11GlobalKeyboardDecider.h"

#include <chrono>
#include <memory>

namespace tessaryn {

// The global keyboard on X11. A thread of its own holds one Xlib connection for everything:
// synchronous passive grabs of exactly the configured combinations (with the lock variants),
// XInput 2 raw key events of every device (and raw button presses, which break a modifier-only
// chord like any other key), and the keymap. A grabbed press freezes the
// desktop's keyboard until it is swallowed or replayed; the decision runs off the main thread
// and is bounded, so the keyboard never waits for the main thread. Observed key-downs and
// modifier changes are queued to the main thread.
//
// XTEST events that arrive while our own synthesizer is sending (or within a short tail after
// it finished) are ours: they never count as typing and never trigger a hotkey.
class X11GlobalKeyboard : public GlobalKeyboard {
    Q_OBJECT
public:
    struct Timings {
        // Longest time a grabbed press may hold the keyboard before it is replayed.
        std::chrono::milliseconds decisionBound{50};
        // Longest wait for the X connection and the grabs at start.
        std::chrono::milliseconds startTimeout{3000};
        // How long after our synthesizer finished an XTEST event still counts as ours.
        std::chrono::milliseconds synthesizedTail{150};
    };

    explicit X11GlobalKeyboard(Timings timings, QObject *parent = nullptr);
    explicit X11GlobalKeyboard(QObject *parent = nullptr) : X11GlobalKeyboard(Timings{}, parent) {}
    ~X11GlobalKeyboard() override;

    bool start(QString *errorReason = nullptr) override;
    void stop() override;
    bool isRunning() const override;
    void setHotkeys(const QList<HotkeyGrab> &hotkeys) override;
    void setDecider(Decider decider) override;
    QStringList unavailableHotkeys() const override;

    class Worker;

private:
    void setUnavailable(const QStringList &names);

    const Timings m_timings;
    X11GlobalKeyboardDecider m_decider;
    QList<HotkeyGrab> m_hotkeys;
    QStringList m_unavailable;
    std::shared_ptr<Worker> m_worker;
};

} // namespace tessaryn
