// The window video recorder against a real window: frames of the active window, as JPEGs of
// its size.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/ContextCapturer.h"
#include "engine/WindowVideoRecorder.h"
#include "support/WaitFor.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::waitUntil;

namespace {

// The X server's window images, counting which windows were asked for.
class CountingScreenCapture : public ScreenCapture {
public:
    explicit CountingScreenCapture(ScreenCapture &real)
        : m_real(real)
    {
    }
    QList<quint64> windows;

    bool isAvailable() override { return m_real.isAvailable(); }
    QCoro::Task<std::optional<QImage>> captureWindow(quint64 windowId) override
    {
        windows.append(windowId);
        return m_real.captureWindow(windowId);
    }
    QCoro::Task<std::optional<QImage>> captureDisplay() override { return m_real.captureDisplay(); }

private:
    ScreenCapture &m_real;
};

} // namespace

TEST(VideoRecorderDesktop, RecordsTenDecodableFramesOfTheActiveWindow)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, {"--caption", "Recorded", "--line", "frames"});
    ASSERT_TRUE(window);
    test::RealDesktop desktop;
    CountingScreenCapture screen(desktop.screen);
    ContextCapturer capturer(desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys, screen);
    WindowVideoRecorder recorder(capturer, 0.02, 10);

    test::waitForTask(recorder.startCapture());
    // A pass begins only once the one before it has handed over its frame.
    ASSERT_TRUE(waitUntil([&] { return screen.windows.size() > 10; }, 20000));
    const QList<QByteArray> frames = test::waitForTask(recorder.stopCapture());
    ASSERT_EQ(frames.size(), 10);
    const QSize size = test::windowSize(window->windowId());
    ASSERT_FALSE(size.isEmpty());
    for (const QByteArray &frame : frames) {
        const QImage image = QImage::fromData(frame, "JPEG");
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), size);
    }
    for (const quint64 id : screen.windows)
        EXPECT_EQ(id, window->windowId());
}
