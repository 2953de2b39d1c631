// Screenshot cost: a 1920x1080 window grabbed from the X server and encoded as JPEG at quality
// 0.7. Run inside scripts/desktop-session; prints figures, asserts nothing.
#include "engine/ContextCapturer.h"
#include "platform/x11/X11ScreenCapture.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWorkspace.h"

#include <QApplication>
#include <QCoroTask>
#include <QWidget>

#include <benchmark/benchmark.h>

using namespace tessaryn;

static void BM_WindowScreenshotJpeg(benchmark::State &state)
{
    X11ScreenCapture screen;
    if (!screen.isAvailable()) {
        state.SkipWithError("no X display (run inside scripts/desktop-session)");
        return;
    }
    QWidget window;
    window.setStyleSheet("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #203040, stop:1 #d0a060);");
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    test::FakeAccessibility accessibility;
    test::FakeWorkspace workspace;
    test::FakeClipboard clipboard;
    test::FakeKeySynthesizer keys;
    workspace.frontmost = test::FakeWorkspace::editor();
    workspace.frontmost->windowId = window.winId();
    ContextCapturer capturer(accessibility, workspace, clipboard, keys, screen);
    capturer.screenshotQuality = 0.7;

    qint64 bytes = 0;
    for (auto _ : state) {
        const auto jpeg = QCoro::waitFor(capturer.captureScreenshot());
        bytes = jpeg ? jpeg->size() : 0;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["jpeg_bytes"] = double(bytes);
}
BENCHMARK(BM_WindowScreenshotJpeg)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
