#pragma once

#include "platform/x11/X11Display.h"

#include <chrono>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

#include <memory>

class QSocketNotifier;
typedef union _XEvent XEvent;

namespace tessaryn {

// Owns an X selection (PRIMARY, or CLIPBOARD) with a text of ours, on a connection of its own, and
// answers other programs' requests for it from the thread it lives on (its event loop).
// The selection is taken with a timestamp fresh from the server: one older than another
// program's hold on it (a toolkit's time of its last input event) would be refused.
class X11SelectionOwner : public QObject {
    Q_OBJECT
public:
    explicit X11SelectionOwner(const char *selection, QObject *parent = nullptr);
    ~X11SelectionOwner() override;

    explicit operator bool() const { return m_window != 0; }

    // Takes the selection with the text; false when the server did not give it to us.
    bool take(const QString &text);
    // Whether the selection is ours now, as the server tells: another program may have
    // taken it since.
    bool owns() const;

    // How long a fresh server timestamp may take.
    static constexpr std::chrono::milliseconds timestampBound{200};

private:
    // The server's time now, read from the notice of a change to our window's property.
    unsigned long serverTime(QDeadlineTimer deadline);
    void processEvents();
    void answer(const XEvent &request);

    X11Display m_display;
    unsigned long m_selection = 0;
    XID m_window = 0;
    unsigned long m_time = 0; // when we took the selection
    QByteArray m_utf8;
    bool m_holding = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tessaryn
