#include "engine/WindowVideoRecorder.h"

#include "engine/ContextCapturer.h"
#include "platform/ScreenCapture.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWorkspace.h"
#include "support/WaitFor.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <QCoroSignal>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

// Window images numbered by request: the n-th capture is a 400x200 image of grey level 12n.
// While held, every capture waits until release() lets all waiting ones go on.
class NumberedScreenCapture : public ScreenCapture {
public:
    bool available = true;
    bool held = false;
    bool failing = false;
    int requests = 0;

    NumberedScreenCapture() { m_gate.setSingleShot(true); }

    bool isAvailable() override { return available; }
    QCoro::Task<std::optional<QImage>> captureWindow(quint64) override
    {
        const int number = ++requests;
        if (held)
            co_await qCoro(&m_gate, &QTimer::timeout);
        if (failing)
            throw ScreenCaptureError(QStringLiteral("capture failed"));
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(QColor(12 * number, 12 * number, 12 * number));
        co_return image;
    }
    QCoro::Task<std::optional<QImage>> captureDisplay() override { co_return std::nullopt; }

    void release() { m_gate.start(0); }

private:
    QTimer m_gate;
};

struct Recording {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    NumberedScreenCapture screen;
    ContextCapturer capturer{accessibility, workspace, clipboard, keys, screen};
    WindowVideoRecorder recorder;

    explicit Recording(int maxFrames = 24)
        : recorder(capturer, 0.001, maxFrames)
    {
        workspace.frontmost = FakeWorkspace::editor();
        capturer.maxScreenshotWidth = 100;
    }

    QList<QByteArray> stop() { return waitForTask(recorder.stopCapture()); }
    void start() { waitForTask(recorder.startCapture()); }
    bool waitForRequests(int count) { return QTest::qWaitFor([&] { return screen.requests >= count; }, 5000); }
    // Lets the released captures run to their end: the encodings finish and their results
    // come back to the main thread.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
    // Releases the pending capture and waits until the pass after it has begun.
    bool releaseAndWaitForNext()
    {
        const int next = screen.requests + 1;
        screen.release();
        return waitForRequests(next);
    }
};

// The request numbers of frames (from their grey level), checking that each is a JPEG of the
// downscaled window.
QList<int> frameNumbers(const QList<QByteArray> &frames)
{
    QList<int> numbers;
    for (const QByteArray &frame : frames) {
        const QImage image = QImage::fromData(frame, "JPEG");
        EXPECT_EQ(image.size(), QSize(100, 50));
        numbers.append(int(std::lround(qGray(image.pixel(50, 25)) / 12.0)));
    }
    return numbers;
}

} // namespace

TEST(WindowVideoRecorder, KeepsTheNewestFramesOldestFirst)
{
    Recording r(3);
    EXPECT_EQ(r.recorder.frameInterval(), 0.001);
    EXPECT_EQ(r.recorder.maxFrames(), 3);
    r.screen.held = true;
    r.start();
    EXPECT_TRUE(r.recorder.isCapturing());
    ASSERT_TRUE(r.waitForRequests(1));
    for (int pass = 1; pass <= 5; ++pass)
        ASSERT_TRUE(r.releaseAndWaitForNext()) << "pass " << pass;
    // Pass 6 is waiting for its image when the recording stops: it does not land.
    const QList<QByteArray> frames = r.stop();
    EXPECT_FALSE(r.recorder.isCapturing());
    EXPECT_EQ(frameNumbers(frames), QList<int>({3, 4, 5}));
    r.screen.release();
    r.settle();
    EXPECT_EQ(r.stop(), frames); // a stop while stopped hands over the same frames
    EXPECT_EQ(r.screen.requests, 6);
}

// A capture under way when a new recording begins belongs to the earlier recording and never
// lands in the new one, whether the earlier one was stopped first or not.
TEST(WindowVideoRecorder, AFrameOfAnEarlierRecordingNeverLands)
{
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stop, then start" : "start while capturing");
        Recording r;
        r.screen.held = true;
        r.start();
        ASSERT_TRUE(r.waitForRequests(1));
        ASSERT_TRUE(r.releaseAndWaitForNext()); // frame 1 landed, capture 2 under way
        if (stopFirst) {
            EXPECT_EQ(frameNumbers(r.stop()), QList<int>({1}));
        }
        r.start();
        ASSERT_TRUE(r.waitForRequests(3)); // the new recording's first capture
        r.screen.release();                // captures 2 and 3 complete together
        ASSERT_TRUE(r.waitForRequests(4));
        EXPECT_EQ(frameNumbers(r.stop()), QList<int>({3}));
        r.screen.release();
        r.settle();
        EXPECT_EQ(r.screen.requests, 4); // the earlier loop ended with its capture
    }
}

TEST(WindowVideoRecorder, StopBeforeTheFirstPassHasNoFrames)
{
    Recording r;
    r.start();
    EXPECT_TRUE(r.stop().isEmpty());
    r.settle();
    EXPECT_EQ(r.screen.requests, 0);
    EXPECT_TRUE(r.stop().isEmpty());
}

// Passes whose capture fails or is not allowed give no frame and no message; the loop goes
// on and records again once capturing works.
TEST(WindowVideoRecorder, PassesWithoutAnImageAreSkipped)
{
    Recording r;
    r.screen.failing = true;
    r.start();
    ASSERT_TRUE(r.waitForRequests(3));
    r.screen.available = false; // access withdrawn: no capture at all
    r.screen.failing = false;
    r.settle();
    const int before = r.screen.requests;
    r.screen.available = true;
    ASSERT_TRUE(r.waitForRequests(before + 3));
    const QList<int> numbers = frameNumbers(r.stop());
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_GT(numbers.first(), 3);
}
