#pragma once

#include <QImage>
#include <QRect>

#include <memory>
#include <optional>

namespace tessaryn {

// Copies a rectangle of the root window through the MIT shared-memory extension on a
// connection of its own, so a grab may run on any thread: the pixels come through a shared
// segment instead of the X socket, straight into the image handed out. A segment goes back to
// a small pool when the last copy of its image is gone, so the next grab writes into memory
// that is already mapped. Only for 24- and 32-bit TrueColor roots with 32 bits a pixel, the
// usual local display; available() says whether it can be used.
class X11ShmGrabber {
public:
    X11ShmGrabber();
    ~X11ShmGrabber();
    X11ShmGrabber(const X11ShmGrabber &) = delete;
    X11ShmGrabber &operator=(const X11ShmGrabber &) = delete;

    bool available() const { return m_available; }
    // The root's size in pixels.
    QSize rootSize() const { return m_rootSize; }
    int rootDepth() const { return m_rootDepth; }

    // The rectangle (root pixels, inside the root) as an RGB32 image; nothing when the server
    // refused it or no segment could be made.
    std::optional<QImage> grab(const QRect &rect);

    struct State;

private:
    std::shared_ptr<State> m_state; // shared with the images still out
    bool m_available = false;
    QSize m_rootSize;
    int m_rootDepth = 0;
};

} // namespace tessaryn
