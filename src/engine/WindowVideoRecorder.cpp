#include "engine/WindowVideoRecorder.h"

#include "engine/ContextCapturer.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <cmath>
#include <exception>

namespace tessaryn {

struct WindowVideoRecorder::Private {
    Private(ContextCapturer &capturer, double frameInterval, int maxFrames)
        : capturer(capturer)
        , frameInterval(frameInterval)
        , maxFrames(maxFrames)
    {
    }

    ContextCapturer &capturer;
    const double frameInterval;
    const int maxFrames;
    QList<QByteArray> frames;
    bool isCapturing = false;
    // The number of the current (or last) recording. A pass takes its frame only while the
    // number it started under is still current, so no frame of an earlier recording lands.
    quint64 recording = 0;
    QTimer nextPass; // the pause before the next pass; stopping it ends the loop
};

WindowVideoRecorder::WindowVideoRecorder(ContextCapturer &contextCapturer, double frameInterval,
                                         int maxFrames, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(contextCapturer, frameInterval, maxFrames))
{
    d->nextPass.setSingleShot(true);
    connect(&d->nextPass, &QTimer::timeout, this, [this] { capturePass(); });
}

WindowVideoRecorder::~WindowVideoRecorder() = default;

bool WindowVideoRecorder::isCapturing() const
{
    return d->isCapturing;
}

double WindowVideoRecorder::frameInterval() const
{
    return d->frameInterval;
}

int WindowVideoRecorder::maxFrames() const
{
    return d->maxFrames;
}

QCoro::Task<> WindowVideoRecorder::startCapture()
{
    d->frames.clear();
    d->nextPass.stop();
    ++d->recording;
    d->isCapturing = true;
    d->nextPass.start(0); // the first pass runs once the caller has gone on
    co_return;
}

QCoro::Task<QList<QByteArray>> WindowVideoRecorder::stopCapture()
{
    d->isCapturing = false;
    d->nextPass.stop();
    QList<QByteArray> frames = d->frames; // the recorder keeps its own until the next start
    co_return frames;
}

QCoro::Task<> WindowVideoRecorder::capturePass()
{
    const QPointer<WindowVideoRecorder> self(this);
    const quint64 recording = d->recording;
    ContextCapturer &capturer = d->capturer;

    // The window is grabbed here (the window system's images come to the main thread); the
    // downscaling and the encoding run on a worker.
    std::optional<QImage> image;
    if (capturer.canCaptureScreen()) {
        try {
            image = co_await capturer.captureFocusedWindow();
        } catch (const std::exception &) {
            image.reset(); // no frame this pass
        }
    }
    if (!self)
        co_return;
    std::optional<QByteArray> jpeg;
    if (image && !image->isNull()) {
        const double maxWidth = capturer.maxScreenshotWidth;
        const double quality = capturer.screenshotQuality;
        const QImage frame = *image;
        QFuture<std::optional<QByteArray>> encoding = QtConcurrent::run([frame, maxWidth, quality] {
            const QImage scaled =
                maxWidth > 0 ? ContextCapturer::downscaledImage(frame, maxWidth).value_or(frame) : frame;
            return ContextCapturer::encodeJpeg(scaled, quality);
        });
        jpeg = co_await encoding;
        if (!self)
            co_return;
    }
    // Stopped meanwhile, or a new recording began: the loop of this recording has ended.
    if (recording != d->recording || !d->isCapturing)
        co_return;
    if (jpeg) {
        d->frames.append(*jpeg);
        if (d->frames.size() > d->maxFrames)
            d->frames.remove(0, d->frames.size() - d->maxFrames);
    }
    d->nextPass.start(int(std::lround(qMax(0.0, d->frameInterval) * 1000)));
}

} // namespace tessaryn
