#include "platform/x11/X11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QHash>

#include <mutex>
#include <utility>

namespace tessaryn {

namespace {

std::once_flag g_handlerOnce;
XErrorHandler g_previousHandler = nullptr;
std::mutex g_displaysMutex;
// Our connections, each with the last error recorded on it (connections live on several
// threads, so an error is kept with the connection that caused it).
QHash<Display *, int> g_ownDisplays;

// Errors on our connections are recorded; errors on other Xlib connections of the process go
// to whatever handler was installed before.
int recordError(Display *display, XErrorEvent *event)
{
    {
        std::lock_guard lock(g_displaysMutex);
        const auto own = g_ownDisplays.find(display);
        if (own != g_ownDisplays.end()) {
            *own = event->error_code ? event->error_code : 1;
            return 0;
        }
    }
    return g_previousHandler ? g_previousHandler(display, event) : 0;
}

void setLastError(Display *display, int error)
{
    std::lock_guard lock(g_displaysMutex);
    const auto own = g_ownDisplays.find(display);
    if (own != g_ownDisplays.end())
        *own = error;
}

int takeLastError(Display *display)
{
    std::lock_guard lock(g_displaysMutex);
    const auto own = g_ownDisplays.find(display);
    return own != g_ownDisplays.end() ? std::exchange(*own, 0) : 0;
}

} // namespace

X11Display::X11Display()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // Xlib exits the process on I/O errors and, by default, on protocol errors; the handler
    // keeps a bad window id from taking us down.
    std::call_once(g_handlerOnce, [] {
        g_previousHandler = XSetErrorHandler(recordError);
    });
    m_display = XOpenDisplay(nullptr);
    if (m_display) {
        std::lock_guard lock(g_displaysMutex);
        g_ownDisplays.insert(m_display, 0);
    }
}

X11Display::~X11Display()
{
    if (!m_display)
        return;
    {
        std::lock_guard lock(g_displaysMutex);
        g_ownDisplays.remove(m_display);
    }
    XCloseDisplay(m_display);
}

void X11Display::abandon()
{
    if (!m_display)
        return;
    std::lock_guard lock(g_displaysMutex);
    g_ownDisplays.remove(m_display);
    m_display = nullptr;
}

unsigned long X11Display::atom(const char *name) const
{
    return m_display ? XInternAtom(m_display, name, False) : 0;
}

XID X11Display::rootWindow() const
{
    return m_display ? DefaultRootWindow(m_display) : 0;
}

XID X11Display::createPropertyWindow() const
{
    if (!m_display)
        return 0;
    Window window = 0;
    checked([&] {
        window = XCreateSimpleWindow(m_display, rootWindow(), -10, -10, 1, 1, 0, 0, 0);
        XSelectInput(m_display, window, PropertyChangeMask);
    });
    return window;
}

void X11Display::beginCheck() const
{
    if (!m_display)
        return;
    XSync(m_display, False);
    setLastError(m_display, 0);
}

bool X11Display::endCheck() const
{
    if (!m_display)
        return true;
    XSync(m_display, False);
    return takeLastError(m_display) == 0;
}

std::optional<QByteArray> X11Display::property(XID window, const char *name, unsigned long type,
                                               int *formatOut) const
{
    if (!m_display || window == 0)
        return std::nullopt;
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char *data = nullptr;
    // One round trip: the reply itself says when the request failed (a window that went away),
    // so there is no need to sync around it as checked() does.
    const int status = XGetWindowProperty(m_display, window, atom(name), 0, 1 << 20, False, type,
                                          &actualType, &format, &count, &remaining, &data);
    if (status != Success || !data || actualType == None
        || (type != AnyPropertyType && actualType != type)) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    const int unit = format == 32 ? int(sizeof(long)) : format / 8;
    QByteArray bytes(reinterpret_cast<const char *>(data), int(count) * unit);
    XFree(data);
    if (formatOut)
        *formatOut = format;
    return bytes;
}

std::optional<XID> X11Display::windowProperty(XID window, const char *name) const
{
    int format = 0;
    auto bytes = property(window, name, XA_WINDOW, &format);
    if (!bytes || format != 32 || bytes->size() < int(sizeof(long)))
        return std::nullopt;
    return XID(*reinterpret_cast<const unsigned long *>(bytes->constData()));
}

std::optional<unsigned long> X11Display::cardinalProperty(XID window, const char *name) const
{
    int format = 0;
    auto bytes = property(window, name, XA_CARDINAL, &format);
    if (!bytes || format != 32 || bytes->size() < int(sizeof(long)))
        return std::nullopt;
    return *reinterpret_cast<const unsigned long *>(bytes->constData());
}

std::optional<QString> X11Display::utf8Property(XID window, const char *name) const
{
    auto bytes = property(window, name, atom("UTF8_STRING"));
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

} // namespace tessaryn
