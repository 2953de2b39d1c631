// The keyboard thread's event loop: raw key and button events, the decisions and what goes
// to the main thread.
#include "platform/x11/X11KeyboardWorker.h"

#include "model/Log.h"

#include <QMetaObject>
#include <QPointer>

#include <poll.h>

namespace tessaryn {

void X11GlobalKeyboard::Worker::loop()
{
    const int xfd = ConnectionNumber(m_dpy);
    while (!m_stop.load()) {
        while (XPending(m_dpy) && !m_stop.load()) {
            XEvent event;
            XNextEvent(m_dpy, &event);
            handle(event);
        }
        bool changed = false;
        QList<HotkeyGrab> hotkeys;
        {
            std::lock_guard lock(m_mutex);
            if (m_hotkeysChanged) {
                changed = true;
                hotkeys = m_pendingHotkeys;
                m_hotkeysChanged = false;
            }
        }
        if (changed) {
            m_hotkeys = hotkeys;
            const QStringList unavailable = regrab();
            XSync(m_dpy, False);
            QMetaObject::invokeMethod(m_owner, [owner = QPointer(m_owner), unavailable] {
                if (owner)
                    owner->setUnavailable(unavailable);
            }, Qt::QueuedConnection);
            continue;
        }
        if (m_stop.load() || XPending(m_dpy))
            continue;
        pollfd fds[2] = {{xfd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents & POLLIN) {
            uint64_t value = 0;
            [[maybe_unused]] auto n = read(m_wake, &value, sizeof value);
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            Log::tagged("Hotkey", QStringLiteral("The X11 connection of the keyboard was lost"));
            m_dpy = nullptr;
            break;
        }
    }
}

void X11GlobalKeyboard::Worker::handle(XEvent &event)
{
    if (event.type == KeyPress) {
        handleGrabPress(event.xkey);
        return;
    }
    if (event.type == KeyRelease) {
        // Reaches us only while a grab is active; its raw twin may never come.
        deliver(m_tracker->rawKey(event.xkey.keycode, false, false, event.xkey.time));
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request != MappingPointer && loadKeymap())
            regrab();
        return;
    }
    if (event.type == m_xkbEventBase) {
        const auto *xkb = reinterpret_cast<const XkbAnyEvent *>(&event);
        if ((xkb->xkb_type == XkbNewKeyboardNotify || xkb->xkb_type == XkbMapNotify) && loadKeymap())
            regrab();
        return;
    }
    if (event.type == GenericEvent && event.xcookie.extension == m_xiOpcode
        && XGetEventData(m_dpy, &event.xcookie)) {
        const int type = event.xcookie.evtype;
        if (type == XI_RawKeyPress || type == XI_RawKeyRelease)
            handleRaw(*static_cast<const XIRawEvent *>(event.xcookie.data), type == XI_RawKeyPress);
        else if (type == XI_RawButtonPress)
            m_tracker->rawButtonPress();
        else if (type == XI_HierarchyChanged)
            refreshXtestDevices();
        XFreeEventData(m_dpy, &event.xcookie);
    }
}

void X11GlobalKeyboard::Worker::handleRaw(const XIRawEvent &raw, bool pressed)
{
    const uint32_t keycode = uint32_t(raw.detail);
    const bool fromXtest = m_xtestDevices.contains(raw.sourceid);
    if (pressed) {
        if (fromXtest)
            m_pressedByXtest.insert(keycode);
        else
            m_pressedByXtest.remove(keycode);
    }
    deliver(m_tracker->rawKey(keycode, pressed, ours(fromXtest), raw.time));
}

void X11GlobalKeyboard::Worker::deliver(const X11GlobalKeyboardTracker::Output &out)
{
    if (!out.keyDown && !out.modifiers)
        return;
    QMetaObject::invokeMethod(m_owner, [owner = QPointer(m_owner), out] {
        if (!owner)
            return;
        if (out.modifiers)
            Q_EMIT owner->modifiersChanged(*out.modifiers);
        if (out.keyDown)
            Q_EMIT owner->keyPressed(*out.keyDown);
    }, Qt::QueuedConnection);
}

} // namespace tessaryn
