// Screenshot cost: a 1920x1080 window full of text grabbed from the X server and encoded as
// JPEG at quality 0.7, as the text road takes it, and its parts: the grab alone, the encoder
// alone, and the general image writer on the same pixels for comparison; then the encoder's
// time and size at other qualities. The kinds run in turn within each sample. Run inside
// scripts/desktop-session; prints median and spread, asserts nothing.
#include "Samples.h"

#include "engine/ContextCapturer.h"
#include "platform/JpegEncoder.h"
#include "platform/x11/X11ScreenCapture.h"
#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeWorkspace.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QImageWriter>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>

using namespace tessaryn;
using tessaryn::bench::Samples;

namespace {

// A page of prose and code in a few sizes, as an editor or a mail shows it.
QString pageOfText()
{
    const QStringList lines = {
        QStringLiteral("Dear team, thanks for the update on the quarterly figures; the draft is attached."),
        QStringLiteral("    for (const auto &entry : history.entries()) total += entry.inputText.size();"),
        QStringLiteral("Meeting notes 14:30 - budget review, hiring plan, the launch checklist (v2.3)."),
        QStringLiteral("会议纪要：预算审查、招聘计划和发布清单，请在周五之前回复。"),
        QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789 !@#$%^&*()_+-=[]{}"),
        QString(),
    };
    QString text;
    for (int i = 0; i < 120; ++i)
        text += lines[i % lines.size()] + QStringLiteral(" #%1\n").arg(i);
    return text;
}

std::optional<QByteArray> writerJpeg(const QImage &image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int samples = argc > 1 ? QByteArray(argv[1]).toInt() : 25;
    X11ScreenCapture screen;
    if (!screen.isAvailable()) {
        std::fprintf(stderr, "no X display (run inside scripts/desktop-session)\n");
        return 1;
    }
    QPlainTextEdit window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setPlainText(pageOfText());
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    QTest::qWait(300);

    test::FakeAccessibility accessibility;
    test::FakeWorkspace workspace;
    test::FakeClipboard clipboard;
    test::FakeKeySynthesizer keys;
    workspace.frontmost = test::FakeWorkspace::editor();
    workspace.frontmost->windowId = window.winId();
    ContextCapturer capturer(accessibility, workspace, clipboard, keys, screen);
    capturer.screenshotQuality = 0.7;

    const std::optional<QImage> still = QCoro::waitFor(screen.captureWindow(window.winId()));
    if (!still) {
        std::fprintf(stderr, "the window could not be grabbed\n");
        return 1;
    }
    Samples whole, grab, encoder, writer;
    qint64 wholeBytes = 0, encoderBytes = 0, writerBytes = 0;
    QElapsedTimer clock;
    for (int i = 0; i < 3 + samples; ++i) { // three to warm up
        clock.start();
        const auto jpeg = QCoro::waitFor(capturer.captureScreenshot());
        const double wholeMs = clock.nsecsElapsed() / 1e6;
        clock.start();
        const auto grabbed = QCoro::waitFor(screen.captureWindow(window.winId()));
        const double grabMs = clock.nsecsElapsed() / 1e6;
        clock.start();
        const auto encoded = encodeJpeg(*still, 0.7);
        const double encoderMs = clock.nsecsElapsed() / 1e6;
        clock.start();
        const auto written = writerJpeg(*still, 70);
        const double writerMs = clock.nsecsElapsed() / 1e6;
        if (i < 3)
            continue;
        whole.add(wholeMs);
        grab.add(grabMs);
        encoder.add(encoderMs);
        writer.add(writerMs);
        wholeBytes = jpeg ? jpeg->size() : 0;
        encoderBytes = encoded ? encoded->size() : 0;
        writerBytes = written ? written->size() : 0;
        Q_UNUSED(grabbed);
    }
    std::printf("1920x1080 window of text (grabbed %dx%d), quality 0.7, %d samples; load average %.1f\n",
                still->width(), still->height(), samples, bench::loadAverage());
    bench::report("screenshot: grab and JPEG (the text road's)", whole, "ms", nullptr);
    bench::report("  grab alone", grab, "ms", nullptr);
    bench::report("  encoder alone", encoder, "ms", nullptr);
    bench::report("  general image writer on the same pixels", writer, "ms", nullptr);
    std::printf("JPEG bytes: screenshot %lld, encoder %lld, image writer %lld\n", qlonglong(wholeBytes),
                qlonglong(encoderBytes), qlonglong(writerBytes));

    for (const double quality : {0.5, 0.6, 0.7, 0.8, 0.9}) {
        Samples at;
        qint64 bytes = 0;
        for (int i = 0; i < samples; ++i) {
            clock.start();
            const auto encoded = encodeJpeg(*still, quality);
            at.add(clock.nsecsElapsed() / 1e6);
            bytes = encoded ? encoded->size() : 0;
        }
        const QString label = QStringLiteral("  encoder at quality %1 (%2 KiB)").arg(quality, 0, 'f', 1).arg(bytes / 1024);
        bench::report(qPrintable(label), at, "ms", nullptr);
    }
    return 0;
}
