#pragma once

#include "platform/x11/X11Display.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// Reads an X selection (CLIPBOARD, or PRIMARY) from whichever program owns it, on a connection of its own
// and with a deadline: an owner that does not answer (a stopped process) costs at most the
// deadline, never the toolkit's seconds-long wait. Large contents arrive in INCR steps, all
// within the same deadline.
class X11SelectionReader {
public:
    explicit X11SelectionReader(const char *selection = "CLIPBOARD");
    ~X11SelectionReader();
    X11SelectionReader(const X11SelectionReader &) = delete;
    X11SelectionReader &operator=(const X11SelectionReader &) = delete;

    explicit operator bool() const { return m_window != 0; }

    // Whether any program owns the selection.
    bool hasOwner() const;
    // Whether the owner of the selection is the window or one inside it.
    bool isOwnedWithin(unsigned long window) const;
    // The names of the targets the owner offers; nothing when it did not answer in time.
    std::optional<QList<QByteArray>> targets(QDeadlineTimer deadline);
    // The contents converted to the target; nothing when the owner refused or did not answer.
    std::optional<QByteArray> read(const QByteArray &target, QDeadlineTimer deadline);

private:
    // Asks for a conversion and returns the property's raw contents and its type's name.
    std::optional<std::pair<QByteArray, QByteArray>> convert(unsigned long target, QDeadlineTimer deadline);
    // The next event of our window for the property (SelectionNotify or a new value),
    // waiting at most until the deadline. Answers to earlier requests are dropped.
    bool waitFor(int type, unsigned long property, unsigned long target, QDeadlineTimer deadline, void *event);
    std::optional<std::pair<QByteArray, QByteArray>> takeProperty(unsigned long property);

    X11Display m_display;
    unsigned long m_selection = 0;
    unsigned int m_requests = 0; // each request has a property of its own (one of a few)
    XID m_window = 0;
};

} // namespace tessaryn
