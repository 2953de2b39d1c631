#pragma once

#include "platform/ScreenCapture.h"
#include "platform/x11/X11Display.h"

#include <QPoint>

#include <memory>

namespace tessaryn {

class X11ShmGrabber;

// Window and display images from the X server, with the mouse pointer drawn in where it is
// (the X server leaves it out of every image it gives). The pixels are copied on a worker
// thread through shared memory where the server offers it, else through the Qt screen.
class X11ScreenCapture : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture();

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
    // The root rectangle copied on a worker, with the pointer drawn in there; nothing when it
    // cannot be done that way. The image handed back is the only one of its pixels (shared
    // memory): nothing copies them before they are encoded. Throws ScreenCaptureError when
    // this object was destroyed meanwhile.
    QCoro::Task<std::optional<QImage>> grabOnWorker(QRect rect, std::optional<Pointer> pointer);

    X11Display m_display;
    bool m_hasXFixes = false;
    std::shared_ptr<X11ShmGrabber> m_grabber;
    // False once destroyed: a capture waiting for its worker must not touch this object then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tessaryn
