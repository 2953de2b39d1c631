#include "platform/x11/X11SelectionReader.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

namespace tessaryn {

X11SelectionReader::X11SelectionReader(const char *selection)
{
    if (!m_display)
        return;
    m_selection = m_display.atom(selection);
    m_window = m_display.createPropertyWindow();
}

X11SelectionReader::~X11SelectionReader()
{
    if (m_window)
        XDestroyWindow(m_display.get(), m_window);
}

bool X11SelectionReader::hasOwner() const
{
    return m_window && XGetSelectionOwner(m_display.get(), m_selection) != None;
}

bool X11SelectionReader::isOwnedWithin(unsigned long window) const
{
    if (!m_window || window == None)
        return false;
    Display *d = m_display.get();
    Window node = XGetSelectionOwner(d, m_selection);
    const Window root = m_display.rootWindow();
    // Up from the owner (a toolkit's inner window) to the top-level, which the window
    // manager may have put in a frame of its own.
    for (int depth = 0; node != None && node != root && depth < 32; ++depth) {
        if (node == window)
            return true;
        Window rootReturn = None, parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        Status status = 0;
        if (!m_display.checked([&] { status = XQueryTree(d, node, &rootReturn, &parent, &children, &count); })
            || status == 0)
            return false;
        if (children)
            XFree(children);
        node = parent;
    }
    return false;
}

bool X11SelectionReader::waitFor(int type, unsigned long property, unsigned long target, QDeadlineTimer deadline,
                                 void *out)
{
    Display *d = m_display.get();
    XEvent event;
    for (;;) {
        while (XPending(d) > 0) {
            XNextEvent(d, &event);
            if (event.xany.window != m_window)
                continue;
            if (event.type == PropertyNotify && event.xproperty.state == PropertyNewValue
                && event.xproperty.atom != property) {
                // A chunk of a transfer we gave up on: taking it away lets the owner go on to
                // its end (and to our request).
                XDeleteProperty(d, m_window, event.xproperty.atom);
                XFlush(d);
                continue;
            }
            if (event.type != type)
                continue;
            if (type == SelectionNotify) {
                const Atom answered = event.xselection.property;
                const bool ours = answered == property || (answered == None && event.xselection.target == target);
                if (!ours) {
                    // A late answer to a request that timed out: drop what it left.
                    if (answered != None)
                        XDeleteProperty(d, m_window, answered);
                    continue;
                }
            } else if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) {
                continue;
            }
            *static_cast<XEvent *>(out) = event;
            return true;
        }
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return false;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (::poll(&fd, 1, int(qMin<qint64>(remaining, 1000))) < 0)
            return false;
    }
}

std::optional<std::pair<QByteArray, QByteArray>> X11SelectionReader::takeProperty(unsigned long property)
{
    Display *d = m_display.get();
    QByteArray data;
    QByteArray typeName;
    long offset = 0;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *bytes = nullptr;
        if (XGetWindowProperty(d, m_window, property, offset, 1 << 20, False, AnyPropertyType, &type, &format,
                               &count, &after, &bytes) != Success) {
            return std::nullopt;
        }
        if (type == None) {
            if (bytes)
                XFree(bytes);
            return std::nullopt;
        }
        if (typeName.isEmpty()) {
            char *name = XGetAtomName(d, type);
            typeName = name ? QByteArray(name) : QByteArray();
            if (name)
                XFree(name);
        }
        // Xlib hands 32-bit items as longs.
        const qsizetype unit = format == 32 ? qsizetype(sizeof(long)) : format / 8;
        data.append(reinterpret_cast<const char *>(bytes), qsizetype(count) * unit);
        XFree(bytes);
        if (after == 0)
            break;
        offset += long(count * unsigned(format / 8) / 4); // in 32-bit units of the server's data
    }
    XDeleteProperty(d, m_window, property);
    XFlush(d);
    return std::pair{data, typeName};
}

std::optional<std::pair<QByteArray, QByteArray>> X11SelectionReader::convert(unsigned long target,
                                                                               QDeadlineTimer deadline)
{
    if (!m_window)
        return std::nullopt;
    Display *d = m_display.get();
    const QByteArray name = "TESSARYN_SELECTION_" + QByteArray::number(m_requests++ % 16);
    const Atom property = m_display.atom(name.constData());
    XDeleteProperty(d, m_window, property);
    XConvertSelection(d, m_selection, target, property, m_window, CurrentTime);
    XFlush(d);
    XEvent event;
    if (!waitFor(SelectionNotify, property, target, deadline, &event) || event.xselection.property == None)
        return std::nullopt;
    auto first = takeProperty(property);
    if (!first || first->second != "INCR")
        return first;
    // Incremental transfer: the owner writes one chunk after each deletion, ending with an
    // empty one.
    QByteArray data;
    QByteArray type;
    for (;;) {
        if (!waitFor(PropertyNotify, property, target, deadline, &event))
            return std::nullopt;
        auto chunk = takeProperty(property);
        if (!chunk)
            continue; // the notice of a value already taken
        if (chunk->first.isEmpty())
            return std::pair{data, type};
        type = chunk->second;
        data += chunk->first;
    }
}

std::optional<QList<QByteArray>> X11SelectionReader::targets(QDeadlineTimer deadline)
{
    const auto reply = convert(m_display.atom("TARGETS"), deadline);
    if (!reply)
        return std::nullopt;
    QList<QByteArray> names;
    const auto *atoms = reinterpret_cast<const Atom *>(reply->first.constData());
    const qsizetype count = reply->first.size() / qsizetype(sizeof(Atom));
    for (qsizetype i = 0; i < count; ++i) {
        char *name = nullptr;
        m_display.checked([&] { name = XGetAtomName(m_display.get(), atoms[i]); });
        if (name) {
            names.append(QByteArray(name));
            XFree(name);
        }
    }
    return names;
}

std::optional<QByteArray> X11SelectionReader::read(const QByteArray &target, QDeadlineTimer deadline)
{
    const auto reply = convert(m_display.atom(target.constData()), deadline);
    if (!reply)
        return std::nullopt;
    return reply->first;
}

} // namespace tessaryn
