#pragma once

#include <QtGlobal>

namespace tessaryn {

// Hands the keyboard focus between top-level windows: remembers which window is active and
// gives it back later. Main thread.
class WindowActivator {
public:
    virtual ~WindowActivator() = default;
    // The top-level window that is active now; 0 when there is none.
    virtual quint64 activeWindow() = 0;
    // Whether the window still exists.
    virtual bool exists(quint64 window) = 0;
    // Makes the window active (through the window manager when one runs). False when it could
    // not be asked.
    virtual bool activate(quint64 window) = 0;
    // Whether a compositing manager runs, so that clear window pixels show what is below.
    virtual bool compositorActive() = 0;
    // Asks that the top-level window be shown on every workspace; called before it is shown.
    // False when the desktop cannot be asked.
    virtual bool showOnAllWorkspaces(quint64 window)
    {
        Q_UNUSED(window);
        return false;
    }
};

} // namespace tessaryn
