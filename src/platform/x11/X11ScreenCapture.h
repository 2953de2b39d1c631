#pragma once

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Display.h"

#include <QPoint>

namespace tessaryn {

// Window and display images from the X server through the Qt screen, with the mouse pointer
// drawn in where it is (the X server leaves it out of every image it gives).
class X11ScreenCapture : public ScreenCapture {
public:
    X11ScreenCapture();

    bool isAvailable() override;
    QCoro::Task<std::optional<QImage>> captureWindow(quint64 windowId) override;
    QCoro::Task<std::optional<QImage>> captureDisplay() override;

    // The pointer's image and where it is: topLeft in root-window pixels (the position less
    // the hot spot). Nothing without the XFIXES extension.
    struct Pointer {
        QImage image; // premultiplied ARGB
        QPoint topLeft;
    };
    std::optional<Pointer> pointer();

    // Draws the pointer into an image whose top-left pixel is at origin (root-window pixels).
    static void drawPointer(QImage &image, QPoint origin, const Pointer &pointer);

private:
    X11Display m_display;
    bool m_hasXFixes = false;
};

} // namespace tessaryn
