#include "platform/x11/X11ScreenCapture.h"

#include "platform/x11/X11ShmGrabber.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace tessaryn {

X11ScreenCapture::X11ScreenCapture()
{
    if (!m_display)
        return;
    int event = 0, error = 0;
    m_hasXFixes = XFixesQueryExtension(m_display.get(), &event, &error) != 0;
    m_grabber = std::make_shared<X11ShmGrabber>();
}

X11ScreenCapture::~X11ScreenCapture()
{
    *m_alive = false;
}

namespace {
// The grabber is shared with the worker, so it outlives a capture its owner gave up on. The
// worker hands its image over through a slot of its own rather than as the future's result:
// the future would keep a second reference to the pixels, and the first change to them (or a
// painter) would copy all of them.
using Slot = std::shared_ptr<std::optional<QImage>>;
QFuture<void> startGrab(std::shared_ptr<X11ShmGrabber> grabber, QRect rect,
                        std::optional<X11ScreenCapture::Pointer> pointer, Slot slot)
{
    return QtConcurrent::run([grabber = std::move(grabber), rect, pointer = std::move(pointer), slot] {
        *slot = grabber->grab(rect);
        if (*slot && pointer)
            X11ScreenCapture::drawPointer(**slot, rect.topLeft(), *pointer);
    });
}
} // namespace

QCoro::Task<std::optional<QImage>> X11ScreenCapture::grabOnWorker(QRect rect, std::optional<Pointer> pointer)
{
    if (!m_grabber || !m_grabber->available())
        co_return std::nullopt;
    const std::shared_ptr<bool> alive = m_alive;
    const Slot slot = std::make_shared<std::optional<QImage>>();
    co_await startGrab(m_grabber, rect, std::move(pointer), slot);
    if (!*alive)
        throw ScreenCaptureError(QStringLiteral("Screen capture has ended"));
    co_return std::exchange(*slot, std::nullopt);
}

bool X11ScreenCapture::isAvailable()
{
    // Grabbing foreign windows needs Qt on the same X server.
    return m_display && QGuiApplication::platformName() == QLatin1String("xcb")
           && QGuiApplication::primaryScreen() != nullptr;
}

std::optional<X11ScreenCapture::Pointer> X11ScreenCapture::pointer()
{
    if (!m_hasXFixes)
        return std::nullopt;
    XFixesCursorImage *cursor = nullptr;
    m_display.checked([&] { cursor = XFixesGetCursorImage(m_display.get()); });
    if (!cursor)
        return std::nullopt;
    Pointer result;
    if (cursor->width > 0 && cursor->height > 0) {
        result.image = QImage(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
        // Xlib hands the pixels over as longs, one 32-bit ARGB value in each.
        for (int y = 0; y < cursor->height; ++y) {
            auto *line = reinterpret_cast<QRgb *>(result.image.scanLine(y));
            for (int x = 0; x < cursor->width; ++x)
                line[x] = QRgb(cursor->pixels[y * cursor->width + x] & 0xFFFFFFFFu);
        }
    }
    result.topLeft = QPoint(cursor->x - cursor->xhot, cursor->y - cursor->yhot);
    XFree(cursor);
    if (result.image.isNull())
        return std::nullopt;
    return result;
}

void X11ScreenCapture::drawPointer(QImage &image, QPoint origin, const Pointer &pointer)
{
    if (image.isNull() || pointer.image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    image.setDevicePixelRatio(1);
    QPainter painter(&image);
    painter.drawImage(pointer.topLeft - origin, pointer.image);
    painter.end();
    image.setDevicePixelRatio(ratio);
}

QCoro::Task<std::optional<QImage>> X11ScreenCapture::captureWindow(quint64 windowId)
{
    if (!isAvailable())
        throw ScreenCaptureError(QStringLiteral("Screen capture is not available"));
    XWindowAttributes attributes{};
    Status status = 0;
    const bool ok = m_display.checked(
        [&] { status = XGetWindowAttributes(m_display.get(), windowId, &attributes); });
    if (!ok || status == 0 || attributes.map_state != IsViewable)
        co_return std::nullopt;
    int rootX = 0, rootY = 0;
    Window child = 0;
    Bool translated = False;
    m_display.checked([&] {
        translated = XTranslateCoordinates(m_display.get(), windowId, m_display.rootWindow(), 0, 0,
                                           &rootX, &rootY, &child);
    });
    // A window as deep as the root is copied from the root, overlapping windows and all, as the
    // Qt screen does; the shared-memory copy takes only a rectangle wholly on the root.
    const std::optional<Pointer> cursor = translated ? pointer() : std::nullopt;
    if (translated && m_grabber && attributes.depth == m_grabber->rootDepth()) {
        const QRect rect(rootX, rootY, attributes.width, attributes.height);
        std::optional<QImage> grabbed = co_await grabOnWorker(rect, cursor);
        if (grabbed)
            co_return grabbed;
    }
    const QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(WId(windowId));
    if (pixmap.isNull())
        throw ScreenCaptureError(QStringLiteral("Window capture failed"));
    QImage image = pixmap.toImage();
    if (cursor)
        drawPointer(image, QPoint(rootX, rootY), *cursor);
    co_return image;
}

QCoro::Task<std::optional<QImage>> X11ScreenCapture::captureDisplay()
{
    if (!isAvailable())
        throw ScreenCaptureError(QStringLiteral("Screen capture is not available"));
    QScreen *screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect native(screen->geometry().topLeft() * ratio, screen->geometry().size() * ratio);
    const std::optional<Pointer> cursor = pointer();
    std::optional<QImage> grabbed = co_await grabOnWorker(native, cursor);
    if (grabbed)
        co_return grabbed;
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull())
        throw ScreenCaptureError(QStringLiteral("Display capture failed"));
    QImage image = pixmap.toImage();
    if (cursor)
        drawPointer(image, native.topLeft(), *cursor);
    co_return image;
}

} // namespace tessaryn
