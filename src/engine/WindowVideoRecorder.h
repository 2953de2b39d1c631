#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <QCoroTask>

#include <memory>

namespace tessaryn {

class ContextCapturer;

// Records the frontmost window as a series of JPEG frames: a pass grabs the window, the next
// one follows frameInterval seconds after it, the newest maxFrames are kept and handed over by
// stopCapture. Main thread API; the grab runs on the main thread, the downscaling and the JPEG
// encoding on a worker thread. Each recording has a number of its own: a frame grabbed for an
// earlier recording never lands in the current one.
class WindowVideoRecorder : public QObject {
    Q_OBJECT
public:
    WindowVideoRecorder(ContextCapturer &contextCapturer, double frameInterval = 0.5,
                        int maxFrames = 24, QObject *parent = nullptr);
    ~WindowVideoRecorder() override;

    // Starts a fresh recording (an earlier one is dropped with its frames).
    QCoro::Task<> startCapture();
    // Stops the recording and returns its frames, oldest first; while stopped, the frames of
    // the last recording.
    QCoro::Task<QList<QByteArray>> stopCapture();

    bool isCapturing() const;
    double frameInterval() const;
    int maxFrames() const;

private:
    QCoro::Task<> capturePass();

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessaryn
