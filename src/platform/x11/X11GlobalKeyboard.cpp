#include "platform/x11/X11GlobalKeyboard.h"

#include "model/Log.h"
#include "platform/SynthesizedKeys.h"
#include "model/KeyPositions.h"
#include "platform/x11/KeyCodeMap.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11GlobalKeyboardTracker.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

namespace tessaryn {

namespace {

struct ActiveGrab {
    HotkeyConfig combination;
    uint32_t keycode = 0;
    unsigned state = 0;
};

struct StartResult {
    bool ok = false;
    QString reason;
    QStringList unavailable;
};

QString unavailableDisplayReason()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("global hotkeys need X11, and this Wayland session offers no X11 "
                              "display (DISPLAY is not set)");
    return QStringLiteral("no X11 display (DISPLAY is not set)");
}

const char *composeLocale()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return "C";
}

} // namespace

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

    std::future<StartResult> launch(std::shared_ptr<Worker> self, const QList<HotkeyGrab> &hotkeys)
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
        StartResult result = setUp();
        const bool ok = result.ok;
        m_started.set_value(std::move(result));
        // A start that timed out has already been given up: nothing may be delivered then.
        if (ok && !m_stop.load())
            loop();
        tearDown();
    }

    StartResult setUp();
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
    std::promise<StartResult> m_started;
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
    QList<ActiveGrab> m_active;
    QStringList m_unavailable;
};

StartResult X11GlobalKeyboard::Worker::setUp()
{
    StartResult result;
    if (m_wake < 0) {
        result.reason = QStringLiteral("cannot create a wake-up handle for the keyboard thread");
        return result;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        result.reason = unavailableDisplayReason();
        return result;
    }
    m_display = std::make_unique<X11Display>();
    m_dpy = m_display->get();
    if (!m_dpy) {
        result.reason = QStringLiteral("cannot open the X11 display \"%1\"")
                            .arg(qEnvironmentVariable("DISPLAY"));
        return result;
    }
    m_xcb = XGetXCBConnection(m_dpy);
    m_root = DefaultRootWindow(m_dpy);

    int event = 0, error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(m_dpy, "XInputExtension", &m_xiOpcode, &event, &error)
        || XIQueryVersion(m_dpy, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
        result.reason = QStringLiteral("the X server lacks XInput 2.1, which is needed to observe keys");
        return result;
    }
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (!XkbQueryExtension(m_dpy, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)
        || !xkb_x11_setup_xkb_extension(m_xcb, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                        XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                        nullptr, nullptr)) {
        result.reason = QStringLiteral("the X server lacks the XKEYBOARD extension");
        return result;
    }
    m_xkbContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    m_keyboardDevice = xkb_x11_get_core_keyboard_device_id(m_xcb);
    if (!m_xkbContext || m_keyboardDevice < 0 || !loadKeymap()) {
        result.reason = QStringLiteral("cannot read the keyboard layout from the X server");
        return result;
    }
    refreshXtestDevices();

    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    XISetMask(mask, XI_RawButtonPress);
    XIEventMask rawMask{XIAllMasterDevices, int(sizeof mask), mask};
    XISelectEvents(m_dpy, m_root, &rawMask, 1);
    unsigned char hierarchy[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchy, XI_HierarchyChanged);
    XIEventMask hierarchyMask{XIAllDevices, int(sizeof hierarchy), hierarchy};
    XISelectEvents(m_dpy, m_root, &hierarchyMask, 1);
    XkbSelectEvents(m_dpy, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);

    result.unavailable = regrab();
    // A round trip: once start returns, the server delivers every later key to us.
    XSync(m_dpy, False);
    result.ok = true;
    return result;
}

bool X11GlobalKeyboard::Worker::loadKeymap()
{
    xkb_keymap *keymap = xkb_x11_keymap_new_from_device(m_xkbContext, m_xcb, m_keyboardDevice,
                                                        XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap)
        return false;
    const auto modifiers = readModifierMap();
    if (!m_tracker)
        m_tracker = std::make_unique<X11GlobalKeyboardTracker>(keymap, modifiers, composeLocale());
    else
        m_tracker->setKeymap(keymap, modifiers);
    xkb_keymap_unref(keymap);
    m_pressedByXtest.clear();
    m_lastDisposition.clear();
    return true;
}

KeyCodeMap::X11Modifiers X11GlobalKeyboard::Worker::readModifierMap() const
{
    KeyCodeMap::X11Modifiers modifiers;
    XModifierKeymap *map = XGetModifierMapping(m_dpy);
    if (!map)
        return modifiers;
    // Rows 3 to 7 are Mod1 to Mod5; the first row holding a key decides.
    for (int row = 3; row < 8; ++row) {
        const unsigned bit = 1u << row;
        for (int i = 0; i < map->max_keypermod; ++i) {
            const KeyCode code = map->modifiermap[row * map->max_keypermod + i];
            if (!code)
                continue;
            for (int level = 0; level < 2; ++level) {
                const KeySym sym = XkbKeycodeToKeysym(m_dpy, code, 0, level);
                if ((sym == XK_Alt_L || sym == XK_Alt_R) && !modifiers.alt)
                    modifiers.alt = bit;
                else if ((sym == XK_Super_L || sym == XK_Super_R) && !modifiers.super)
                    modifiers.super = bit;
                else if (sym == XK_Num_Lock && !modifiers.numLock)
                    modifiers.numLock = bit;
            }
        }
    }
    XFreeModifiermap(map);
    return modifiers;
}

void X11GlobalKeyboard::Worker::refreshXtestDevices()
{
    m_xtestDevices.clear();
    int count = 0;
    XIDeviceInfo *devices = XIQueryDevice(m_dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i)
        if (devices[i].use == XISlaveKeyboard && devices[i].name
            && QByteArray(devices[i].name).contains("XTEST"))
            m_xtestDevices.insert(devices[i].deviceid);
    if (devices)
        XIFreeDeviceInfo(devices);
}

void X11GlobalKeyboard::Worker::ungrabAll()
{
    for (const ActiveGrab &grab : std::as_const(m_active))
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
        for (const ActiveGrab &g : std::as_const(m_active))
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

void X11GlobalKeyboard::Worker::tearDown()
{
    if (m_dpy && m_tracker) {
        ungrabAll();
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, int(sizeof none), none};
        XISelectEvents(m_dpy, m_root, &mask, 1);
        XFlush(m_dpy);
    }
    m_tracker.reset();
    if (m_xkbContext)
        xkb_context_unref(m_xkbContext);
    m_xkbContext = nullptr;
    // A lost connection is forgotten rather than closed; a display that never opened, or one
    // still alive, goes with its wrapper.
    if (!m_dpy && m_display)
        m_display->abandon();
    m_display.reset();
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
            emit owner->modifiersChanged(*out.modifiers);
        if (out.keyDown)
            emit owner->keyPressed(*out.keyDown);
    }, Qt::QueuedConnection);
}

X11GlobalKeyboard::X11GlobalKeyboard(Timings timings, QObject *parent)
    : GlobalKeyboard(parent)
    , m_timings(timings)
    , m_decider(timings.decisionBound)
{
    qRegisterMetaType<KeyEvent>();
    qRegisterMetaType<ModifierChange>();
}

X11GlobalKeyboard::~X11GlobalKeyboard()
{
    stop();
}

bool X11GlobalKeyboard::start(QString *errorReason)
{
    if (m_worker)
        return true;
    auto worker = std::make_shared<Worker>(this, m_timings, &m_decider);
    auto future = worker->launch(worker, m_hotkeys);
    if (future.wait_for(m_timings.startTimeout) != std::future_status::ready) {
        worker->requestStop();
        worker->join(false);
        if (errorReason)
            *errorReason = QStringLiteral("the X11 display did not answer within %1 ms")
                               .arg(m_timings.startTimeout.count());
        return false;
    }
    StartResult result = future.get();
    if (!result.ok) {
        worker->join(true);
        if (errorReason)
            *errorReason = result.reason;
        return false;
    }
    m_worker = std::move(worker);
    setUnavailable(result.unavailable);
    return true;
}

void X11GlobalKeyboard::stop()
{
    if (!m_worker)
        return;
    m_worker->requestStop();
    m_worker->join(true);
    m_worker.reset();
}

bool X11GlobalKeyboard::isRunning() const
{
    return m_worker != nullptr;
}

void X11GlobalKeyboard::setHotkeys(const QList<HotkeyGrab> &hotkeys)
{
    m_hotkeys = hotkeys;
    if (m_worker)
        m_worker->setHotkeys(hotkeys);
}

void X11GlobalKeyboard::setDecider(Decider decider)
{
    m_decider.setDecider(std::move(decider));
}

QStringList X11GlobalKeyboard::unavailableHotkeys() const
{
    return m_unavailable;
}

void X11GlobalKeyboard::setUnavailable(const QStringList &names)
{
    if (names == m_unavailable)
        return;
    m_unavailable = names;
    emit unavailableHotkeysChanged(names);
}

} // namespace tessaryn
