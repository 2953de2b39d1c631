// Context capture against real windows: the active window's identity, its screenshot and the
// clipboard fallback.
#include "DesktopFixture.h"

#include "engine/ContextCapturer.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"
#include "support/FakeAccessibility.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;

namespace {

struct RealDesktop {
    X11Workspace workspace;
    X11KeySynthesizer keys{&workspace};
    QtClipboard clipboard;
    X11ScreenCapture screen;
    test::FakeAccessibility accessibility; // nothing readable: the clipboard roads apply
    ContextCapturer capturer{accessibility, workspace, clipboard, keys, screen};
    RealDesktop() { accessibility.setTrusted(false); }
};

// Lets the event loop run until the condition holds, for at most timeoutMs.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST(CaptureDesktop, WorkspaceNamesTheActiveWindow)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "x"});
    ASSERT_TRUE(window);
    X11Workspace workspace;
    const auto app = workspace.frontmostApplication();
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier, window->pid());
    EXPECT_EQ(app->windowId, window->windowId());
    EXPECT_TRUE(app->bundleIdentifier.has_value());
    EXPECT_FALSE(workspace.isSelfActive());
}

TEST(CaptureDesktop, FocusedWindowScreenshotIsAJpegOfThatWindow)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "screenshot"});
    ASSERT_TRUE(window);
    RealDesktop d;
    ASSERT_TRUE(d.screen.isAvailable());
    const auto image = QCoro::waitFor(d.screen.captureWindow(window->windowId()));
    ASSERT_TRUE(image);
    const auto jpeg = QCoro::waitFor(d.capturer.captureScreenshot());
    ASSERT_TRUE(jpeg);
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    EXPECT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), image->size());
    EXPECT_LT(decoded.width(), 1920); // the window, not the display
}

TEST(CaptureDesktop, ClipboardFallbackCopiesAndRestores)
{
    struct Case {
        const char *name;
        QStringList arguments;
        QString expected;
    };
    const Case cases[] = {
        {"selection copied", {"--entry", "pick the middle", "--select", "5", "8"}, "the"},
        {"select-all retry", {"--entry", "whole field text", "--select", "3", "3"}, "whole field text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, c.arguments);
        ASSERT_TRUE(window);
        RealDesktop d;
        d.clipboard.setText(QStringLiteral("the user's clipboard"));
        ASSERT_TRUE(waitUntil([&] { return d.clipboard.text() == QStringLiteral("the user's clipboard"); }));
        const auto captured = QCoro::waitFor(d.capturer.captureSelectionViaClipboard(true));
        EXPECT_EQ(captured, c.expected);
        EXPECT_EQ(d.clipboard.text(), QStringLiteral("the user's clipboard"));
        EXPECT_EQ(window->text("entry"), c.arguments.at(1)); // the field itself is untouched
    }
}
