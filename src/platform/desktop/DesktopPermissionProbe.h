#pragma once

#include "platform/PermissionProbe.h"

namespace tessaryn {

// The permission probe of a Linux desktop: the accessibility bus's IsEnabled status over the
// session bus, the X11 display, Qt Multimedia's audio inputs, and the settings programs of
// GNOME, KDE and Xfce.
class DesktopPermissionProbe final : public PermissionProbe {
    Q_OBJECT
public:
    using PermissionProbe::PermissionProbe;

    QCoro::Task<bool> isAccessibilityEnabled() override;
    bool isScreenCaptureAvailable() override;
    bool isMicrophoneAvailable() override;
    QCoro::Task<bool> enableAccessibility() override;
    bool openSettings(Pane pane) override;
};

} // namespace tessaryn
