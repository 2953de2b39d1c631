#pragma once

#include "platform/DesktopEntryIndex.h"
#include "platform/Workspace.h"
#include "platform/x11/X11Display.h"

#include <QPoint>

namespace tessaryn {

// The active window from the window manager's hints (_NET_ACTIVE_WINDOW, else the input
// focus), and its application from _NET_WM_PID, WM_CLASS, _GTK_APPLICATION_ID and the
// installed desktop entries.
class X11Workspace : public Workspace {
public:
    explicit X11Workspace(DesktopEntryIndex index = DesktopEntryIndex());

    std::optional<FrontmostApplication> frontmostApplication() override;
    bool isSelfActive() override;

    // The top-level window that is active now, 0 when there is none.
    quint64 activeWindow();
    // Where the active window's top-left corner is on the screen.
    std::optional<QPoint> activeWindowOrigin();

private:
    XID topLevelOf(XID window);

    X11Display m_display;
    DesktopEntryIndex m_index;
};

} // namespace tessaryn
