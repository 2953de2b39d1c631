#include "FakeScreenCapture.h"

namespace tessaryn::test {

QCoro::Task<std::optional<QImage>> FakeScreenCapture::captureWindow(quint64 windowId)
{
    windowRequests.append(windowId);
    if (onRequest)
        onRequest();
    if (failWindow)
        throw ScreenCaptureError(QStringLiteral("window capture failed"));
    const auto it = windows.constFind(windowId);
    if (it == windows.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<std::optional<QImage>> FakeScreenCapture::captureDisplay()
{
    ++displayRequests;
    if (onRequest)
        onRequest();
    if (failDisplay)
        throw ScreenCaptureError(QStringLiteral("display capture failed"));
    co_return display;
}

QImage FakeScreenCapture::solid(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace tessaryn::test
