#pragma once

// The keyboard's own thread and everything it does on the X connection: setting the
// connection up and down (X11KeyboardConnection.cpp), the passive grabs and the presses they
// catch (X11KeyboardGrabs.cpp), and the event loop with the raw key and button events
// (X11KeyboardWorker.cpp). Private to the X11 backend.

#include "platform/SynthesizedKeys.h"
#include "platform/x11/KeyCodeMap.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "platform/x11/X11GlobalKeyboardTracker.h"

#include <QHash>
#include <QSet>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

namespace tessaryn {

struct X11ActiveGrab {
    HotkeyConfig combination;
    uint32_t keycode = 0;
    unsigned state = 0;
};

struct X11KeyboardStart {
    bool ok = false;
    QString reason;
    QStringList unavailable;
};

// Everything that touches the X connection; lives on its own thread.
class X11GlobalKeyboard::Worker {
public:
    Worker(X11GlobalKeyboard *owner, Timings timings, X11GlobalKeyboardDecider *decider)
        : m_owner(owner), m_timings(timings), m_decider(decider)
    {
        m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~Worker()
    {
        if (m_wake >= 0)
            close(m_wake);
    }

    std::future<X11KeyboardStart> launch(std::shared_ptr<Worker> self, const QList<HotkeyGrab> &hotkeys)
    {
        m_hotkeys = hotkeys;
        auto future = m_started.get_future();
        m_thread = std::thread([self] { self->run(); });
        return future;
    }

    void requestStop()
    {
        m_stop.store(true);
        wake();
    }
    void join(bool wait)
    {
        if (!m_thread.joinable())
            return;
        if (wait)
            m_thread.join();
        else
            m_thread.detach();
    }

    void setHotkeys(const QList<HotkeyGrab> &hotkeys)
    {
        {
            std::lock_guard lock(m_mutex);
            m_pendingHotkeys = hotkeys;
            m_hotkeysChanged = true;
        }
        wake();
    }

private:
    void wake()
    {
        if (m_wake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] auto n = write(m_wake, &one, sizeof one);
        }
    }

    void run()
    {
        X11KeyboardStart result = setUp();
        const bool ok = result.ok;
        m_started.set_value(std::move(result));
        // A start that timed out has already been given up: nothing may be delivered then.
        if (ok && !m_stop.load())
            loop();
        tearDown();
    }

    X11KeyboardStart setUp();
    void loop();
    void tearDown();
    bool loadKeymap();
    KeyCodeMap::X11Modifiers readModifierMap() const;
    void refreshXtestDevices();
    QStringList regrab();
    void ungrabAll();
    void handle(XEvent &event);
    void handleGrabPress(const XKeyEvent &key);
    void handleRaw(const XIRawEvent &raw, bool pressed);
    void deliver(const X11GlobalKeyboardTracker::Output &out);
    bool ours(bool fromXtest) const
    {
        return fromXtest && SynthesizedKeys::sentWithin(m_timings.synthesizedTail.count());
    }

    // Alive while the loop runs: the owner stops (joins) us before it goes.
    X11GlobalKeyboard *m_owner;
    const Timings m_timings;
    X11GlobalKeyboardDecider *m_decider;
    std::promise<X11KeyboardStart> m_started;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    int m_wake = -1;

    std::mutex m_mutex;
    QList<HotkeyGrab> m_pendingHotkeys;
    bool m_hotkeysChanged = false;

    // Keyboard thread only.
    std::unique_ptr<X11Display> m_display;
    Display *m_dpy = nullptr;
    xcb_connection_t *m_xcb = nullptr;
    Window m_root = 0;
    int m_xiOpcode = 0;
    int m_xkbEventBase = 0;
    xkb_context *m_xkbContext = nullptr;
    int32_t m_keyboardDevice = -1;
    std::unique_ptr<X11GlobalKeyboardTracker> m_tracker;
    QSet<int> m_xtestDevices;
    QSet<uint32_t> m_pressedByXtest;
    QHash<uint32_t, KeyDisposition> m_lastDisposition;
    QList<HotkeyGrab> m_hotkeys;
    QList<X11ActiveGrab> m_active;
    QStringList m_unavailable;
};

} // namespace tessaryn
