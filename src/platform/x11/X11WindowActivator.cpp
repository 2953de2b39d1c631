#include "platform/x11/X11WindowActivator.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tessaryn {

quint64 X11WindowActivator::activeWindow()
{
    return m_workspace.activeWindow();
}

bool X11WindowActivator::exists(quint64 window)
{
    if (!m_display || window == 0)
        return false;
    XWindowAttributes attributes;
    bool found = false;
    const bool ok = m_display.checked([&] {
        found = XGetWindowAttributes(m_display.get(), Window(window), &attributes) != 0;
    });
    return ok && found;
}

bool X11WindowActivator::activate(quint64 window)
{
    if (!exists(window))
        return false;
    Display *d = m_display.get();
    const XID root = m_display.rootWindow();
    // A window manager that supports the request announces it in _NET_SUPPORTING_WM_CHECK.
    if (m_display.windowProperty(root, "_NET_SUPPORTING_WM_CHECK")) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(window);
        event.xclient.message_type = Atom(m_display.atom("_NET_ACTIVE_WINDOW"));
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // source: a pager, which window managers always obey
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = 0;
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(d);
        return true;
    }
    const bool ok = m_display.checked(
        [&] { XSetInputFocus(d, Window(window), RevertToParent, CurrentTime); });
    XFlush(d);
    return ok;
}

bool X11WindowActivator::showOnAllWorkspaces(quint64 window)
{
    if (!m_display || window == 0)
        return false;
    Display *d = m_display.get();
    const Window w = Window(window);
    XWindowAttributes attributes;
    bool found = false;
    if (!m_display.checked([&] { found = XGetWindowAttributes(d, w, &attributes) != 0; }) || !found)
        return false;
    const Atom state = Atom(m_display.atom("_NET_WM_STATE"));
    const Atom sticky = Atom(m_display.atom("_NET_WM_STATE_STICKY"));
    const Atom desktop = Atom(m_display.atom("_NET_WM_DESKTOP"));
    const unsigned long allDesktops = 0xFFFFFFFFul;
    bool ok = false;
    if (attributes.map_state == IsUnmapped) {
        bool hasSticky = false;
        if (const auto atoms = m_display.property(w, "_NET_WM_STATE", XA_ATOM)) {
            const auto *list = reinterpret_cast<const unsigned long *>(atoms->constData());
            for (qsizetype i = 0; i < atoms->size() / qsizetype(sizeof(long)); ++i)
                hasSticky = hasSticky || list[i] == sticky;
        }
        ok = m_display.checked([&] {
            XChangeProperty(d, w, desktop, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&allDesktops), 1);
            if (!hasSticky)
                XChangeProperty(d, w, state, XA_ATOM, 32, PropModeAppend,
                                reinterpret_cast<const unsigned char *>(&sticky), 1);
        });
    } else {
        const auto ask = [&](Atom type, long a, long b, long c) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = type;
            event.xclient.format = 32;
            event.xclient.data.l[0] = a;
            event.xclient.data.l[1] = b;
            event.xclient.data.l[2] = c;
            event.xclient.data.l[3] = 1; // from an application
            XSendEvent(d, Window(m_display.rootWindow()), False,
                       SubstructureRedirectMask | SubstructureNotifyMask, &event);
        };
        ok = m_display.checked([&] {
            ask(desktop, long(allDesktops), 1, 0);
            ask(state, 1 /* add */, long(sticky), 0);
        });
    }
    XFlush(d);
    return ok;
}

bool X11WindowActivator::compositorActive()
{
    if (!m_display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display.get()));
    return XGetSelectionOwner(m_display.get(), Atom(m_display.atom(name.constData()))) != None;
}

} // namespace tessaryn
