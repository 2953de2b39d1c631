#include "platform/x11/X11SelectionOwner.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QSocketNotifier>
#include <QString>

#include <poll.h>

namespace tessaryn {

X11SelectionOwner::X11SelectionOwner(const char *selection, QObject *parent)
    : QObject(parent)
{
    if (!m_display)
        return;
    Display *d = m_display.get();
    m_selection = m_display.atom(selection);
    m_window = m_display.createPropertyWindow();
    if (!m_window)
        return;
    XFlush(d);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11SelectionOwner::processEvents);
}

X11SelectionOwner::~X11SelectionOwner()
{
    m_notifier.reset();
    if (m_window)
        XDestroyWindow(m_display.get(), m_window);
}

unsigned long X11SelectionOwner::serverTime(QDeadlineTimer deadline)
{
    Display *d = m_display.get();
    const Atom property = m_display.atom("TESSARYN_TIMESTAMP");
    XChangeProperty(d, m_window, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(d);
    XEvent event;
    for (;;) {
        // Requests that come in meanwhile are answered in turn.
        while (XPending(d) > 0) {
            XNextEvent(d, &event);
            if (event.type == PropertyNotify && event.xproperty.window == m_window && event.xproperty.atom == property)
                return event.xproperty.time;
            if (event.type == SelectionRequest)
                answer(event);
            else if (event.type == SelectionClear && event.xselectionclear.time >= m_time)
                m_holding = false;
        }
        const qint64 remaining = deadline.remainingTime();
        if (remaining == 0)
            return CurrentTime;
        pollfd fd{ConnectionNumber(d), POLLIN, 0};
        if (::poll(&fd, 1, int(qMin<qint64>(remaining, 100))) < 0)
            return CurrentTime;
    }
}

bool X11SelectionOwner::take(const QString &text)
{
    if (!m_window)
        return false;
    const unsigned long time = serverTime(QDeadlineTimer(timestampBound));
    if (time == CurrentTime)
        return false;
    Display *d = m_display.get();
    m_utf8 = text.toUtf8();
    m_time = time;
    XSetSelectionOwner(d, m_selection, m_window, time);
    m_holding = XGetSelectionOwner(d, m_selection) == m_window;
    processEvents();
    return m_holding;
}

bool X11SelectionOwner::owns() const
{
    if (!m_window || !m_holding)
        return false;
    Display *d = m_display.get();
    const bool ours = XGetSelectionOwner(d, m_selection) == m_window;
    // Events read along with the answer wait in Xlib's queue, where the socket's notice no
    // longer tells of them.
    if (XQLength(d) > 0)
        QMetaObject::invokeMethod(const_cast<X11SelectionOwner *>(this), &X11SelectionOwner::processEvents,
                                  Qt::QueuedConnection);
    return ours;
}

void X11SelectionOwner::processEvents()
{
    Display *d = m_display.get();
    XEvent event;
    while (XPending(d) > 0) {
        XNextEvent(d, &event);
        if (event.type == SelectionRequest)
            answer(event);
        else if (event.type == SelectionClear && event.xselectionclear.time >= m_time)
            m_holding = false;
    }
}

void X11SelectionOwner::answer(const XEvent &event)
{
    Display *d = m_display.get();
    const XSelectionRequestEvent &request = event.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Obsolete clients name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    reply.xselection.property = None;

    const Atom utf8 = m_display.atom("UTF8_STRING");
    const Atom targets = m_display.atom("TARGETS");
    const Atom timestamp = m_display.atom("TIMESTAMP");
    const Atom textAtom = m_display.atom("TEXT");
    const Atom plainUtf8 = m_display.atom("text/plain;charset=utf-8");
    // Requests from before we took the selection, or for another one, get nothing.
    const bool current = m_holding && request.selection == m_selection && request.owner == m_window
                         && (request.time == CurrentTime || request.time >= m_time);
    // Contents beyond what one request can carry are refused rather than sent in pieces.
    const long maxBytes = qMax(XExtendedMaxRequestSize(d), XMaxRequestSize(d)) * 4 - 1024;
    bool known = false;
    bool given = false;
    if (current) {
        given = m_display.checked([&] {
            known = true;
            if (request.target == targets) {
                const Atom offered[] = {targets, timestamp, utf8, plainUtf8, textAtom, XA_STRING};
                XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(offered), int(std::size(offered)));
            } else if (request.target == timestamp) {
                const long time = long(m_time);
                XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(&time), 1);
            } else if ((request.target == utf8 || request.target == textAtom || request.target == plainUtf8)
                       && m_utf8.size() < maxBytes) {
                XChangeProperty(d, request.requestor, property, request.target == plainUtf8 ? plainUtf8 : utf8, 8,
                                PropModeReplace, reinterpret_cast<const unsigned char *>(m_utf8.constData()),
                                int(m_utf8.size()));
            } else if (request.target == XA_STRING && m_utf8.size() < maxBytes) {
                const QByteArray latin1 = QString::fromUtf8(m_utf8).toLatin1();
                XChangeProperty(d, request.requestor, property, XA_STRING, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(latin1.constData()), int(latin1.size()));
            } else {
                known = false; // not a form we give
            }
        });
    }
    if (given && known)
        reply.xselection.property = property;
    m_display.checked([&] { XSendEvent(d, request.requestor, False, NoEventMask, &reply); });
    XFlush(d);
}

} // namespace tessaryn
