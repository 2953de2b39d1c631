#include "platform/x11/X11ShmGrabber.h"

#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <list>
#include <mutex>

namespace tessaryn {

namespace {

// Segments kept for the next grabs once their images are gone: one for the screenshot being
// encoded, one for the next.
constexpr std::size_t pooledSegments = 2;

struct Segment {
    XShmSegmentInfo info{};
    std::size_t size = 0;
    bool attached = false; // by the X server
    bool inUse = false;    // by an image handed out
};

} // namespace

struct X11ShmGrabber::State {
    std::mutex mutex;
    X11Display display;
    std::list<Segment> segments;

    ~State()
    {
        for (Segment &segment : segments)
            destroy(segment);
    }

    // Made and attached; nothing when the system or the server refuses.
    Segment *create(std::size_t size)
    {
        Segment segment;
        segment.size = size;
        segment.info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (segment.info.shmid < 0)
            return nullptr;
        segment.info.shmaddr = static_cast<char *>(shmat(segment.info.shmid, nullptr, 0));
        // Removed at once: the segment goes away with the last detach, whatever happens.
        shmctl(segment.info.shmid, IPC_RMID, nullptr);
        if (segment.info.shmaddr == reinterpret_cast<char *>(-1))
            return nullptr;
        segment.info.readOnly = False;
        Status attached = 0;
        if (!display.checked([&] { attached = XShmAttach(display.get(), &segment.info); }) || !attached) {
            shmdt(segment.info.shmaddr);
            return nullptr;
        }
        segment.attached = true;
        segments.push_back(segment);
        return &segments.back();
    }

    void destroy(Segment &segment)
    {
        if (segment.attached && display)
            display.checked([&] { XShmDetach(display.get(), &segment.info); });
        shmdt(segment.info.shmaddr);
    }

    // A free segment of at least size bytes, else a new one; segments too small for the grab
    // are let go.
    Segment *acquire(std::size_t size)
    {
        for (auto it = segments.begin(); it != segments.end();) {
            if (it->inUse) {
                ++it;
            } else if (it->size >= size) {
                return &*it;
            } else {
                destroy(*it);
                it = segments.erase(it);
            }
        }
        return create(size);
    }

    void release(Segment *released)
    {
        released->inUse = false;
        std::size_t idle = 0;
        for (const Segment &segment : segments)
            idle += segment.inUse ? 0 : 1;
        if (idle <= pooledSegments)
            return;
        for (auto it = segments.begin(); it != segments.end(); ++it)
            if (&*it == released) {
                destroy(*it);
                segments.erase(it);
                return;
            }
    }
};

namespace {

// What an image handed out needs to give its segment back.
struct Lease {
    std::shared_ptr<X11ShmGrabber::State> state;
    Segment *segment;
};

void returnSegment(void *info)
{
    auto *lease = static_cast<Lease *>(info);
    {
        std::lock_guard lock(lease->state->mutex);
        lease->state->release(lease->segment);
    }
    delete lease;
}

} // namespace

X11ShmGrabber::X11ShmGrabber()
    : m_state(std::make_shared<State>())
{
    Display *display = m_state->display.get();
    if (!display || !XShmQueryExtension(display))
        return;
    const int screen = DefaultScreen(display);
    Visual *visual = DefaultVisual(display, screen);
    m_rootDepth = DefaultDepth(display, screen);
    m_rootSize = QSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    // RGB32 is 0xffRRGGBB in native order: exactly what such a visual's pixels are.
    m_available = visual && visual->c_class == TrueColor && (m_rootDepth == 24 || m_rootDepth == 32)
                  && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
}

X11ShmGrabber::~X11ShmGrabber() = default;

std::optional<QImage> X11ShmGrabber::grab(const QRect &rect)
{
    if (!m_available || rect.isEmpty() || !QRect(QPoint(0, 0), m_rootSize).contains(rect))
        return std::nullopt;
    std::lock_guard lock(m_state->mutex);
    X11Display &x = m_state->display;
    Display *display = x.get();
    const int screen = DefaultScreen(display);
    XShmSegmentInfo described{};
    XImage *image = XShmCreateImage(display, DefaultVisual(display, screen), unsigned(m_rootDepth), ZPixmap,
                                    nullptr, &described, unsigned(rect.width()), unsigned(rect.height()));
    if (!image)
        return std::nullopt;
    std::optional<QImage> result;
    Segment *segment = nullptr;
    if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst)
        segment = m_state->acquire(std::size_t(image->bytes_per_line) * std::size_t(image->height));
    if (segment) {
        image->data = segment->info.shmaddr;
        image->obdata = reinterpret_cast<char *>(&segment->info);
        Status got = 0;
        const bool ok = x.checked(
            [&] { got = XShmGetImage(display, x.rootWindow(), image, rect.x(), rect.y(), AllPlanes); });
        if (ok && got) {
            // The unused top byte may hold anything: RGB32 wants it opaque.
            for (int y = 0; y < rect.height(); ++y) {
                auto *line = reinterpret_cast<uint32_t *>(image->data + qsizetype(y) * image->bytes_per_line);
                for (int column = 0; column < rect.width(); ++column)
                    line[column] |= 0xff000000u;
            }
            segment->inUse = true;
            result = QImage(reinterpret_cast<uchar *>(segment->info.shmaddr), rect.width(), rect.height(),
                            image->bytes_per_line, QImage::Format_RGB32, returnSegment,
                            new Lease{m_state, segment});
        }
    }
    image->data = nullptr;
    XDestroyImage(image);
    return result;
}

} // namespace tessaryn
