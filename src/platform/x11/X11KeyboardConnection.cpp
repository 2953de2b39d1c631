// The keyboard thread's X connection: opened with XInput 2 and XKB, its keymap and modifier
// map, and closed again.
#include "platform/x11/X11KeyboardWorker.h"

#include "model/Log.h"

#include <cstdlib>

namespace tessaryn {

namespace {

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

X11KeyboardStart X11GlobalKeyboard::Worker::setUp()
{
    X11KeyboardStart result;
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

} // namespace tessaryn
