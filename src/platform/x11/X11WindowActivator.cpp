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

bool X11WindowActivator::compositorActive()
{
    if (!m_display)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display.get()));
    return XGetSelectionOwner(m_display.get(), Atom(m_display.atom(name.constData()))) != None;
}

} // namespace tessaryn
