// The passive grabs of the hotkeys and the presses they catch.
#include "platform/x11/X11KeyboardWorker.h"

#include "model/KeyPositions.h"
#include "model/Log.h"

namespace tessaryn {

void X11GlobalKeyboard::Worker::ungrabAll()
{
    for (const X11ActiveGrab &grab : std::as_const(m_active))
        for (unsigned lock : KeyCodeMap::lockVariants(m_tracker->x11Modifiers()))
            XUngrabKey(m_dpy, int(grab.keycode), grab.state | lock, m_root);
    m_active.clear();
}

// Grabs every distinct combination with its lock variants; returns the names of the hotkeys
// that could not be registered, each reported once in the log when it starts failing.
QStringList X11GlobalKeyboard::Worker::regrab()
{
    ungrabAll();
    const auto modifiers = m_tracker->x11Modifiers();
    const auto locks = KeyCodeMap::lockVariants(modifiers);
    QStringList unavailable;
    QList<HotkeyConfig> grabbed;
    QList<QPair<HotkeyConfig, QString>> failedCombinations; // combination, reason

    auto reasonFor = [&](const HotkeyConfig &combination) -> std::optional<QString> {
        for (const X11ActiveGrab &g : std::as_const(m_active))
            if (g.combination.keyCode == combination.keyCode
                && g.combination.relevantModifiers() == combination.relevantModifiers())
                return std::nullopt;
        for (const auto &f : std::as_const(failedCombinations))
            if (f.first.keyCode == combination.keyCode
                && f.first.relevantModifiers() == combination.relevantModifiers())
                return f.second;
        const auto keycode = KeyPositions::x11FromKeyCode(combination.keyCode);
        const auto state = KeyCodeMap::x11StateFromFlags(combination.relevantModifiers(), modifiers);
        QString reason;
        if (!keycode || *keycode > 255)
            reason = QStringLiteral("this keyboard has no such key");
        else if (!state)
            reason = QStringLiteral("this keyboard has no %1 modifier")
                         .arg(combination.modifiers & ModifierFlag::command ? QStringLiteral("Super")
                                                                            : QStringLiteral("Alt"));
        if (reason.isEmpty()) {
            QList<xcb_void_cookie_t> cookies;
            for (unsigned lock : locks)
                cookies.append(xcb_grab_key_checked(m_xcb, 0, xcb_window_t(m_root),
                                                    uint16_t(*state | lock), xcb_keycode_t(*keycode),
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
            bool taken = false;
            for (const auto &cookie : cookies)
                if (xcb_generic_error_t *error = xcb_request_check(m_xcb, cookie)) {
                    taken = true;
                    free(error);
                }
            if (!taken) {
                m_active.append({combination, *keycode, *state});
                grabbed.append(combination);
                return std::nullopt;
            }
            for (unsigned lock : locks)
                XUngrabKey(m_dpy, int(*keycode), *state | lock, m_root);
            reason = QStringLiteral("another program has already taken it");
        }
        failedCombinations.append({combination, reason});
        return reason;
    };

    for (const HotkeyGrab &hotkey : std::as_const(m_hotkeys)) {
        const auto reason = reasonFor(hotkey.combination);
        if (!reason)
            continue;
        if (!unavailable.contains(hotkey.name))
            unavailable.append(hotkey.name);
        if (!m_unavailable.contains(hotkey.name))
            Log::tagged("Hotkey", QStringLiteral("Could not register the %1 hotkey (%2): %3")
                                      .arg(hotkey.name, hotkey.combination.keyDisplayString(), *reason));
    }
    m_tracker->setGrabbedCombinations(grabbed);
    m_unavailable = unavailable;
    return unavailable;
}

void X11GlobalKeyboard::Worker::handleGrabPress(const XKeyEvent &key)
{
    // A press that our passive grab caught: the keyboard is frozen from here until we answer.
    // (Other presses reach us only while a grab is active, which never outlasts the answer.)
    if (const auto code = KeyPositions::keyCodeFromX11(key.keycode);
        !code || !m_tracker->isGrabbed(*code, KeyCodeMap::flagsFromX11State(key.state, m_tracker->x11Modifiers()))) {
        XAllowEvents(m_dpy, ReplayKeyboard, key.time);
        XFlush(m_dpy);
        return;
    }
    auto event = m_tracker->grabPress(key.keycode, key.state, key.time);
    KeyDisposition disposition = KeyDisposition::pass;
    const bool synthesized = ours(m_pressedByXtest.contains(key.keycode));
    if (event && !synthesized) {
        if (event->isRepeat) {
            disposition = m_lastDisposition.value(key.keycode, KeyDisposition::pass);
        } else {
            const auto result = m_decider->decide(*event);
            disposition = result.disposition;
            if (result.timedOut)
                Log::tagged("Hotkey", QStringLiteral("No decision for %1 within %2 ms; the key was passed on")
                                          .arg(HotkeyConfig(event->keyCode, event->modifiers).keyDisplayString())
                                          .arg(m_timings.decisionBound.count()));
        }
    }
    if (disposition == KeyDisposition::swallow) {
        // Ending the grab thaws the keyboard and keeps the press (already delivered to us):
        // events queued meanwhile, and keys typed while this one is still held, go to the
        // focused window instead of to us.
        XUngrabKeyboard(m_dpy, key.time);
    } else {
        XAllowEvents(m_dpy, ReplayKeyboard, key.time);
    }
    XFlush(m_dpy);
    if (!event || synthesized)
        return;
    m_lastDisposition.insert(key.keycode, disposition);
    event->disposition = disposition;
    deliver({*event, std::nullopt});
}

} // namespace tessaryn
