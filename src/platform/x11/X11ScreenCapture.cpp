#include "platform/x11/X11ScreenCapture.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>

namespace tessaryn {

X11ScreenCapture::X11ScreenCapture() = default;

bool X11ScreenCapture::isAvailable()
{
    // Grabbing foreign windows needs Qt on the same X server.
    return m_display && QGuiApplication::platformName() == QLatin1String("xcb")
           && QGuiApplication::primaryScreen() != nullptr;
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
    const QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(WId(windowId));
    if (pixmap.isNull())
        throw ScreenCaptureError(QStringLiteral("Window capture failed"));
    co_return pixmap.toImage();
}

QCoro::Task<std::optional<QImage>> X11ScreenCapture::captureDisplay()
{
    if (!isAvailable())
        throw ScreenCaptureError(QStringLiteral("Screen capture is not available"));
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPixmap pixmap = screen->grabWindow(0);
    if (pixmap.isNull())
        throw ScreenCaptureError(QStringLiteral("Display capture failed"));
    co_return pixmap.toImage();
}

} // namespace tessaryn
