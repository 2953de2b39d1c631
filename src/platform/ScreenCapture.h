#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <stdexcept>

namespace tessaryn {

// A capture that the window system refused.
class ScreenCaptureError : public std::runtime_error {
public:
    explicit ScreenCaptureError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// Images of windows and of the display. Main thread.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Whether screen contents can be captured at all in this session.
    virtual bool isAvailable() = 0;

    // The window's contents; nothing when the window is not on screen. Throws
    // ScreenCaptureError when the capture fails.
    virtual QCoro::Task<std::optional<QImage>> captureWindow(quint64 windowId) = 0;

    // The whole primary display; nothing when there is none. Throws ScreenCaptureError.
    virtual QCoro::Task<std::optional<QImage>> captureDisplay() = 0;
};

} // namespace tessaryn
