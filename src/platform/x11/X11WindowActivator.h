#pragma once

#include "platform/WindowActivator.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11Workspace.h"

namespace tessaryn {

// Activation through the window manager's _NET_ACTIVE_WINDOW request (as a pager would ask),
// else by setting the input focus; the compositor is the owner of _NET_WM_CM_S<screen>.
class X11WindowActivator : public WindowActivator {
public:
    quint64 activeWindow() override;
    bool exists(quint64 window) override;
    bool activate(quint64 window) override;
    bool compositorActive() override;
    // _NET_WM_DESKTOP 0xFFFFFFFF and _NET_WM_STATE_STICKY: as properties on a window that is
    // not mapped (the window manager reads them when it maps it), as requests to the window
    // manager on a mapped one.
    bool showOnAllWorkspaces(quint64 window) override;

private:
    X11Display m_display;
    X11Workspace m_workspace;
};

} // namespace tessaryn
