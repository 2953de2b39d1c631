#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <QCoroTask>

#include <memory>

namespace tessaryn {

class ContextCapturer;

// Records the frontmost window as a series of JPEG frames: one every frameInterval seconds,
// the newest maxFrames kept, handed over by stopCapture. Main thread API.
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
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tessaryn
