#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tessaryn {

X11Workspace::X11Workspace(DesktopEntryIndex index)
    : m_index(std::move(index))
{
}

XID X11Workspace::topLevelOf(XID window)
{
    // Without a window manager's hint, walk up from the focus to the first window that names
    // its class.
    Display *d = m_display.get();
    const XID root = m_display.rootWindow();
    for (int depth = 0; window != 0 && window != root && depth < 32; ++depth) {
        XClassHint hint{nullptr, nullptr};
        bool hasClass = false;
        m_display.checked([&] { hasClass = XGetClassHint(d, window, &hint) != 0; });
        if (hasClass) {
            XFree(hint.res_name);
            XFree(hint.res_class);
            return window;
        }
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        bool ok = false;
        m_display.checked([&] {
            ok = XQueryTree(d, window, &rootReturn, &parent, &children, &count) != 0;
        });
        if (children)
            XFree(children);
        if (!ok)
            return 0;
        window = parent;
    }
    return 0;
}

quint64 X11Workspace::activeWindow()
{
    if (!m_display)
        return 0;
    if (auto active = m_display.windowProperty(m_display.rootWindow(), "_NET_ACTIVE_WINDOW"))
        return *active;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display.get(), &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    return topLevelOf(focus);
}

std::optional<QPoint> X11Workspace::activeWindowOrigin()
{
    const XID window = activeWindow();
    if (window == 0)
        return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    Bool same = False;
    const bool ok = m_display.checked([&] {
        same = XTranslateCoordinates(m_display.get(), window, m_display.rootWindow(), 0, 0, &x, &y, &child);
    });
    if (!ok || !same)
        return std::nullopt;
    return QPoint(x, y);
}

std::optional<FrontmostApplication> X11Workspace::frontmostApplication()
{
    const XID window = activeWindow();
    if (window == 0)
        return std::nullopt;
    Display *d = m_display.get();

    FrontmostApplication app;
    app.windowId = window;
    if (auto pid = m_display.cardinalProperty(window, "_NET_WM_PID"))
        app.processIdentifier = qint64(*pid);

    XClassHint hint{nullptr, nullptr};
    bool hasClass = false;
    const bool exists = m_display.checked([&] { hasClass = XGetClassHint(d, window, &hint) != 0; });
    if (!exists)
        return std::nullopt; // the window went away meanwhile
    if (hasClass) {
        app.windowInstance = QString::fromLocal8Bit(hint.res_name);
        app.windowClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }

    app.windowTitle = m_display.utf8Property(window, "_NET_WM_NAME");
    if (!app.windowTitle) {
        if (auto name = m_display.property(window, "WM_NAME", XA_STRING))
            app.windowTitle = QString::fromLatin1(*name);
    }

    const QString gtkId = m_display.utf8Property(window, "_GTK_APPLICATION_ID").value_or(QString());
    const auto identity = m_index.identify(gtkId, app.windowClass, app.windowInstance);
    app.bundleIdentifier = identity.id;
    app.localizedName = identity.name;
    return app;
}

bool X11Workspace::isSelfActive()
{
    const XID window = activeWindow();
    if (window == 0)
        return false;
    const auto pid = m_display.cardinalProperty(window, "_NET_WM_PID");
    return pid && qint64(*pid) == QCoreApplication::applicationPid();
}

} // namespace tessaryn
