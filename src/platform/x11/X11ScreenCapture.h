#pragma once

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Display.h"

namespace tessaryn {

// Window and display images from the X server through the Qt screen.
class X11ScreenCapture : public ScreenCapture {
public:
    X11ScreenCapture();

    bool isAvailable() override;
    QCoro::Task<std::optional<QImage>> captureWindow(quint64 windowId) override;
    QCoro::Task<std::optional<QImage>> captureDisplay() override;

private:
    X11Display m_display;
};

} // namespace tessaryn
