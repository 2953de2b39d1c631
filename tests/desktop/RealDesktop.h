#pragma once

#include "platform/atspi/AtspiAccessibility.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"

#include <QSize>

#include <functional>
#include <memory>
#include <optional>

namespace tessaryn::test {

// The engine's services on the real desktop: the window manager's view of the active window,
// keys through XTest, the clipboard through Qt, window images from the X server and the
// accessibility bus, wired as the application wires them.
struct RealDesktop {
    X11Workspace workspace;
    X11KeySynthesizer keys{&workspace};
    QtClipboard clipboard;
    X11ScreenCapture screen;
    AtspiAccessibility accessibility{AtspiTimings{}, [this]() -> std::optional<qint64> {
                                         const auto app = workspace.frontmostApplication();
                                         return app ? std::optional<qint64>(app->processIdentifier)
                                                    : std::nullopt;
                                     }};
    RealDesktop() { accessibility.setActiveWindowOrigin([this] { return workspace.activeWindowOrigin(); }); }

    // Connects to the accessibility bus; false (and a printed reason) when it is not there.
    bool start();
    // Waits until the focused element is a field holding the text (an application registers
    // on the bus shortly after its window appears).
    std::optional<AccessibleElement> waitForFocusedField(const QString &text, int timeoutMs = 5000);
};

// A backend on its own, connected; nullptr without an accessibility bus.
std::unique_ptr<AtspiAccessibility> connectedBackend(AtspiTimings timings = {});
std::optional<AccessibleElement> waitForFocusedField(AtspiAccessibility &a11y, const QString &text,
                                                     int timeoutMs = 5000);

// The size of an X window as the server has it (empty when there is no such window).
QSize windowSize(quint64 windowId);

// Runs the event loop until the condition holds, for at most timeoutMs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

} // namespace tessaryn::test
