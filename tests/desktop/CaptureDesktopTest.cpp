// Context capture against real windows: the active window's identity, what accessibility reads
// of the focused field, the caret, the screenshot and the clipboard fallback.
#include "DesktopFixture.h"
#include "RealDesktop.h"

#include "engine/ContextCapturer.h"
#include "engine/CursorLocator.h"
#include "platform/x11/X11ShmGrabber.h"
#include "support/FakeAccessibility.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <unistd.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::waitUntil;

namespace {

// Where the window's top-left pixel is on the root.
std::optional<QPoint> rootOrigin(unsigned long windowId)
{
    X11Display display;
    int x = 0, y = 0;
    Window child = 0;
    if (!display || !XTranslateCoordinates(display.get(), windowId, display.rootWindow(), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

// The real backend with a hook before each selection change, to act between the capturer's
// steps.
class InterposedAccessibility final : public Accessibility {
public:
    explicit InterposedAccessibility(Accessibility &real)
        : m_real(real)
    {
    }
    std::function<void()> beforeSelecting;

    bool isTrusted() const override { return m_real.isTrusted(); }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElement() override { return m_real.focusedElement(); }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedApplication() override
    {
        return m_real.focusedApplication();
    }
    QCoro::Task<AccessibilityResult<AccessibleElement>> applicationForProcess(qint64 pid) override
    {
        return m_real.applicationForProcess(pid);
    }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedElementOfApplication(AccessibleElement app) override
    {
        return m_real.focusedElementOfApplication(app);
    }
    QCoro::Task<AccessibilityResult<AccessibleElement>> focusedWindow(AccessibleElement app) override
    {
        return m_real.focusedWindow(app);
    }
    QCoro::Task<AccessibilityResult<QString>> title(AccessibleElement e) override { return m_real.title(e); }
    QCoro::Task<AccessibilityResult<QString>> value(AccessibleElement e) override { return m_real.value(e); }
    QCoro::Task<AccessibilityResult<QString>> selectedText(AccessibleElement e) override
    {
        return m_real.selectedText(e);
    }
    QCoro::Task<AccessibilityResult<TextRange>> selectedTextRange(AccessibleElement e) override
    {
        return m_real.selectedTextRange(e);
    }
    QCoro::Task<AccessibilityResult<QString>> stringForRange(AccessibleElement e, TextRange r) override
    {
        return m_real.stringForRange(e, r);
    }
    QCoro::Task<AccessibilityResult<qsizetype>> numberOfCharacters(AccessibleElement e) override
    {
        return m_real.numberOfCharacters(e);
    }
    QCoro::Task<AccessibilityResult<QRectF>> boundsForRange(AccessibleElement e, TextRange r) override
    {
        return m_real.boundsForRange(e, r);
    }
    QCoro::Task<AccessibilityResult<QRectF>> frame(AccessibleElement e) override { return m_real.frame(e); }
    QCoro::Task<AccessibilityError> setSelectedText(AccessibleElement e, QString text) override
    {
        return m_real.setSelectedText(e, text);
    }
    void setBlockingDeadline(std::optional<QDeadlineTimer> deadline) override { m_real.setBlockingDeadline(deadline); }
    QCoro::Task<AccessibilityError> setSelectedTextRange(AccessibleElement e, TextRange r) override
    {
        if (beforeSelecting)
            beforeSelecting();
        return m_real.setSelectedTextRange(e, r);
    }

private:
    Accessibility &m_real;
};

// The capturer on the real desktop, reading through the accessibility backend or, where a
// test wants nothing readable, through an untrusted fake.
struct Capture {
    enum class Reads { accessibility, nothing };
    test::RealDesktop desktop;
    test::FakeAccessibility unreadable;
    InterposedAccessibility accessibility{desktop.accessibility};
    ContextCapturer capturer;
    explicit Capture(Reads reads)
        : capturer(reads == Reads::accessibility ? static_cast<Accessibility &>(accessibility) : unreadable,
                   desktop.workspace, desktop.clipboard, desktop.keys, desktop.screen)
    {
        unreadable.setTrusted(false);
    }
};

QString compact(const QJsonObject &state)
{
    return QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact));
}

} // namespace

TEST(CaptureDesktop, WorkspaceNamesTheActiveWindow)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "x"});
    ASSERT_TRUE(window);
    X11Workspace workspace;
    // The window manager activates a new window a moment after it is mapped.
    std::optional<FrontmostApplication> app;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        app = workspace.frontmostApplication();
        return app && app->windowId == window->windowId();
    }, 5000));
    ASSERT_TRUE(app);
    EXPECT_EQ(app->processIdentifier, window->pid());
    EXPECT_EQ(app->windowId, window->windowId());
    EXPECT_TRUE(app->bundleIdentifier.has_value());
    EXPECT_FALSE(workspace.isSelfActive());
}

// The focused field read through the backend in both toolkits: the snapshot (whole, or the
// window around the caret when the value is only blanks), the selection, the window title, the
// whole context and the caret rectangle.
TEST(CaptureDesktop, ReadsTheFocusedFieldThroughAccessibility)
{
    struct Case {
        DesktopFixture::Kind kind;
        QStringList arguments;
        QString text;                       // the field's whole text
        AccessibilityTextSnapshot snapshot; // UTF-16
        QString selected;
    };
    const QString sample = QStringLiteral("héllo 🙂 end");
    const QString blanks = QString(1500, u' ') + u'\n' + QString(499, u' ');
    const std::vector<Case> cases = {
        {DesktopFixture::Kind::gtk, {"--caption", "GTK Capture", "--entry", sample, "--select", "6", "7"},
         sample, {sample, TextRange{6, 2}}, QStringLiteral("🙂")},
        {DesktopFixture::Kind::gtk,
         {"--caption", "GTK Lines", "--view", "one\ntwo\nthree", "--focus", "view", "--select", "4", "4"},
         "one\ntwo\nthree", {"one\ntwo\nthree", TextRange{4, 0}}, QString()},
        {DesktopFixture::Kind::gtk, {"--caption", "GTK Blanks", "--view", blanks, "--focus", "view", "--select", "1500", "1500"},
         blanks, {blanks.mid(988, 1024), TextRange{512, 0}}, QString()},
        {DesktopFixture::Kind::qt, {"--caption", "Qt Capture", "--line", sample, "--select", "0", "5"},
         sample, {sample, TextRange{0, 5}}, QStringLiteral("héllo")},
    };
    Capture c(Capture::Reads::accessibility);
    ASSERT_TRUE(c.desktop.start());
    CursorLocator locator(c.accessibility);
    for (const auto &k : cases) {
        const QString title = k.arguments.at(1);
        SCOPED_TRACE(title.toStdString());
        auto window = DesktopFixture::start(k.kind, k.arguments);
        ASSERT_TRUE(window);
        const auto field = c.desktop.waitForFocusedField(k.text);
        ASSERT_TRUE(field);

        const auto snapshot = QCoro::waitFor(c.capturer.fetchFocusedTextSnapshotAsync());
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->value.size(), k.snapshot.value.size());
        EXPECT_EQ(snapshot->value, k.snapshot.value);
        EXPECT_EQ(snapshot->selectedRange, k.snapshot.selectedRange);
        // The blocking form gives the same, and runs no work posted before it.
        bool posted = false;
        QTimer::singleShot(0, [&] { posted = true; });
        EXPECT_EQ(c.capturer.fetchFocusedTextSnapshotBlocking(), snapshot);
        EXPECT_FALSE(posted);
        EXPECT_TRUE(waitUntil([&] { return posted; }));
        EXPECT_EQ(QCoro::waitFor(c.capturer.getSelectedTextAsync()), k.selected);
        EXPECT_EQ(QCoro::waitFor(c.capturer.getWindowTitleAsync()), title);

        const CapturedContext context = QCoro::waitFor(c.capturer.captureContext(QStringLiteral("typed"), false));
        EXPECT_EQ(context.inputBuffer, QStringLiteral("typed"));
        EXPECT_EQ(context.windowTitle, title);
        EXPECT_EQ(context.selection, k.selected);
        EXPECT_TRUE(context.appBundleID.has_value());
        EXPECT_FALSE(context.screenshotData.has_value());

        // The caret (or selection) lies inside the field, in screen coordinates.
        const auto frame = QCoro::waitFor(c.accessibility.frame(*field));
        ASSERT_TRUE(frame);
        const auto caret = QCoro::waitFor(locator.caretRect());
        ASSERT_TRUE(caret);
        EXPECT_GT(caret->height(), 0);
        EXPECT_TRUE(frame->adjusted(-1, -1, 1, 1).contains(caret->center()))
            << "caret " << caret->x() << "," << caret->y() << " frame " << frame->x() << "," << frame->y()
            << " " << frame->width() << "x" << frame->height();
        // The field's text is untouched by all the reading.
        EXPECT_EQ(window->text(window->state().value("focus").toString()), k.text);
    }
}

TEST(CaptureDesktop, FocusedWindowScreenshotIsAJpegOfThatWindow)
{
    for (const auto kind : {DesktopFixture::Kind::gtk, DesktopFixture::Kind::qt}) {
        SCOPED_TRACE(kind == DesktopFixture::Kind::gtk ? "gtk" : "qt");
        auto window = DesktopFixture::start(kind, {kind == DesktopFixture::Kind::gtk ? "--entry" : "--line", "screenshot"});
        ASSERT_TRUE(window);
        Capture c(Capture::Reads::nothing);
        ASSERT_TRUE(c.desktop.screen.isAvailable());
        const auto jpeg = QCoro::waitFor(c.capturer.captureScreenshot());
        ASSERT_TRUE(jpeg);
        const QImage decoded = QImage::fromData(*jpeg, "JPEG");
        ASSERT_FALSE(decoded.isNull());
        // The size of the window itself, as the X server has it: not the display's.
        const QSize size = test::windowSize(window->windowId());
        EXPECT_FALSE(size.isEmpty());
        EXPECT_EQ(decoded.size(), size);
    }
}

// The shared-memory copy of a window's rectangle has the pixels the X server gives through
// the socket, and a rectangle that is not wholly on the root is refused rather than cut.
TEST(CaptureDesktop, SharedMemoryCopyHasTheServersPixels)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--view", "shared memory\ncopy"});
    ASSERT_TRUE(window);
    X11ShmGrabber grabber;
    ASSERT_TRUE(grabber.available());
    const auto origin = rootOrigin(window->windowId());
    ASSERT_TRUE(origin);
    const QRect rect(*origin, test::windowSize(window->windowId()));
    ASSERT_FALSE(rect.isEmpty());

    // A caret may blink: compare with a socket image taken on both sides of the copy.
    std::optional<QImage> copied;
    QImage served;
    ASSERT_TRUE(waitUntil([&] {
        const QImage before = QGuiApplication::primaryScreen()->grabWindow(window->windowId()).toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        copied = grabber.grab(rect);
        served = QGuiApplication::primaryScreen()->grabWindow(window->windowId()).toImage()
                     .convertToFormat(QImage::Format_RGB32);
        return copied && before == served;
    }));
    EXPECT_EQ(copied->size(), rect.size());
    EXPECT_EQ(copied->format(), QImage::Format_RGB32);
    EXPECT_TRUE(*copied == served);

    const QRect root(QPoint(0, 0), grabber.rootSize());
    EXPECT_FALSE(grabber.grab(rect.translated(root.width() - rect.x() - rect.width() / 2, 0)));
    EXPECT_FALSE(grabber.grab(QRect(-1, 0, 10, 10)));

    // An image still held keeps its pixels while later grabs of other sizes come and go.
    const QImage kept = copied->copy();
    for (int shrink = 0; shrink < 4; ++shrink) {
        const auto whole = grabber.grab(root.adjusted(0, 0, -shrink, -shrink));
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->size(), root.size() - QSize(shrink, shrink));
    }
    EXPECT_TRUE(*copied == kept);
    copied.reset();
    EXPECT_TRUE(grabber.grab(rect));
}

// A window capture whose owner goes away while the worker copies ends with an error and
// touches nothing of the owner.
TEST(CaptureDesktop, ACaptureOutlivedByItsOwnerEndsWithAnError)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "owner"});
    ASSERT_TRUE(window);
    auto screen = std::make_unique<X11ScreenCapture>();
    ASSERT_TRUE(screen->isAvailable());
    QCoro::Task<std::optional<QImage>> capture = screen->captureWindow(window->windowId());
    screen.reset();
    // (QCoro::waitFor never returns from a task that throws.)
    bool done = false, threw = false;
    [](QCoro::Task<std::optional<QImage>> task, bool &done, bool &threw) -> QCoro::Task<> {
        try {
            (void)co_await std::move(task);
        } catch (const ScreenCaptureError &) {
            threw = true;
        }
        done = true;
    }(std::move(capture), done, threw);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_TRUE(threw);
}

// Screenshots show the mouse pointer where it is, over the window and over the display: every
// opaque pixel of the pointer's image is in the capture at the pointer's place.
TEST(CaptureDesktop, ScreenshotsShowThePointer)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "pointer"});
    ASSERT_TRUE(window);
    X11ScreenCapture screen;
    ASSERT_TRUE(screen.isAvailable());
    X11Display display;
    ASSERT_TRUE(display);
    const QSize size = test::windowSize(window->windowId());
    const auto origin = rootOrigin(window->windowId());
    ASSERT_TRUE(origin);
    const QPoint windowOrigin = *origin;
    XWarpPointer(display.get(), None, display.rootWindow(), 0, 0, 0, 0, windowOrigin.x() + size.width() / 2,
                 windowOrigin.y() + size.height() / 2);
    XSync(display.get(), False);

    const auto opaquePixelsMatch = [](const QImage &capture, QPoint origin,
                                      const X11ScreenCapture::Pointer &pointer, int *opaque) {
        const QImage shot = capture.convertToFormat(QImage::Format_RGB32);
        *opaque = 0;
        for (int y = 0; y < pointer.image.height(); ++y)
            for (int x = 0; x < pointer.image.width(); ++x) {
                const QRgb p = pointer.image.pixel(x, y);
                const QPoint at = pointer.topLeft - origin + QPoint(x, y);
                if (qAlpha(p) != 255 || !shot.rect().contains(at))
                    continue;
                ++*opaque;
                if ((shot.pixel(at) & 0xFFFFFF) != (p & 0xFFFFFF))
                    return false;
            }
        return true;
    };
    // The application may still change the pointer's shape as the pointer enters it: take a
    // capture between two reads of the same shape.
    const auto stableCapture = [&](bool wholeDisplay, QImage *image, X11ScreenCapture::Pointer *pointer) {
        return waitUntil([&] {
            const auto before = screen.pointer();
            const auto shot = QCoro::waitFor(wholeDisplay ? screen.captureDisplay()
                                                          : screen.captureWindow(window->windowId()));
            const auto after = screen.pointer();
            if (!before || !after || !shot || before->image != after->image || before->topLeft != after->topLeft)
                return false;
            *image = *shot;
            *pointer = *after;
            return true;
        });
    };
    for (const bool wholeDisplay : {false, true}) {
        SCOPED_TRACE(wholeDisplay ? "display" : "window");
        QImage image;
        X11ScreenCapture::Pointer pointer;
        ASSERT_TRUE(stableCapture(wholeDisplay, &image, &pointer));
        int opaque = 0;
        EXPECT_TRUE(opaquePixelsMatch(image, wholeDisplay ? QPoint(0, 0) : windowOrigin, pointer, &opaque));
        EXPECT_GT(opaque, 0);
    }
}

// The clipboard fallback copies the selection, or selects everything and copies when nothing
// was selected; the user's clipboard comes back unless someone else copied meanwhile, and
// with accessibility the caret goes back where it was.
TEST(CaptureDesktop, ClipboardFallbackCopiesAndRestores)
{
    struct Case {
        const char *name;
        DesktopFixture::Kind kind;
        Capture::Reads reads;
        QStringList arguments;
        QString expected;
        QJsonArray selectionAfter;
        bool copiedMeanwhile = false;
    };
    const auto gtk = DesktopFixture::Kind::gtk;
    const auto qt = DesktopFixture::Kind::qt;
    const auto none = Capture::Reads::nothing;
    const auto a11y = Capture::Reads::accessibility;
    const Case cases[] = {
        {"selection copied", gtk, none, {"--entry", "pick the middle", "--select", "5", "8"}, "the", {5, 8}},
        {"select-all, nothing to put the caret back", gtk, none, {"--entry", "whole field text", "--select", "3", "3"},
         "whole field text", {0, 16}},
        {"select-all, caret put back (GTK)", gtk, a11y, {"--entry", "whole 🙂 text", "--select", "3", "3"},
         "whole 🙂 text", {3, 3}},
        {"select-all, caret put back (Qt)", qt, a11y, {"--line", "whole 🙂 text", "--select", "9", "9"},
         "whole 🙂 text", {9, 9}},
        {"copied meanwhile", gtk, a11y, {"--entry", "whole field text", "--select", "3", "3"}, "whole field text",
         {3, 3}, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        auto window = DesktopFixture::start(k.kind, k.arguments);
        ASSERT_TRUE(window);
        Capture c(k.reads);
        if (k.reads == a11y) {
            ASSERT_TRUE(c.desktop.start());
            ASSERT_TRUE(c.desktop.waitForFocusedField(k.arguments.at(1)));
        }
        const QString meanwhile = QStringLiteral("copied meanwhile");
        if (k.copiedMeanwhile)
            c.accessibility.beforeSelecting = [&] { QGuiApplication::clipboard()->setText(meanwhile); };
        c.desktop.clipboard.setText(QStringLiteral("the user's clipboard"));
        ASSERT_TRUE(waitUntil([&] { return c.desktop.clipboard.text() == QStringLiteral("the user's clipboard"); }));

        const auto captured = QCoro::waitFor(c.capturer.captureSelectionViaClipboard(true));
        EXPECT_EQ(captured, k.expected);
        EXPECT_EQ(c.desktop.clipboard.text(), k.copiedMeanwhile ? meanwhile : QStringLiteral("the user's clipboard"));
        const QString widget = k.kind == gtk ? "entry" : "line";
        EXPECT_TRUE(window->waitForState(
            [&](const QJsonObject &s) { return s.value(widget + "Selection").toArray() == k.selectionAfter; }))
            << compact(window->state()).toStdString();
        EXPECT_EQ(window->text(widget), k.arguments.at(1)); // the field's text is untouched
        if (k.reads == a11y) {
            // The reported state may lag behind; the application's own answer does not.
            const auto field = QCoro::waitFor(c.desktop.accessibility.focusedElement());
            ASSERT_TRUE(field);
            const qsizetype start = k.selectionAfter.at(0).toInt(); // before any emoji: units agree
            const TextRange expected{start, k.selectionAfter.at(1).toInt() - start};
            EXPECT_EQ(QCoro::waitFor(c.desktop.accessibility.selectedTextRange(*field)).value, expected);
        }
    }
}

// A clipboard owner that hangs (a stopped process) costs the fallback a bounded wait, not the
// toolkit's seconds per read, and nothing is copied over what it holds: once it runs again,
// the user's clipboard is still there.
TEST(CaptureDesktop, ClipboardFallbackWithAStoppedOwner)
{
    auto window = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "pick the middle", "--select", "5", "8"});
    ASSERT_TRUE(window);
    QProcess owner;
    owner.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")});
    ASSERT_TRUE(owner.waitForStarted(5000));
    // Large enough to come in incremental (INCR) steps.
    const QString contents = QStringLiteral("the user's clipboard ") + QString(6000000, u'x');
    owner.write(contents.toUtf8());
    owner.closeWriteChannel();
    Capture c(Capture::Reads::nothing);
    ASSERT_TRUE(waitUntil([&] { return c.desktop.clipboard.text() == contents; }));
    const auto saved = c.desktop.clipboard.snapshot();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->formats.contains(ClipboardSnapshot::Format{"text/plain", contents.toUtf8()}));

    ::kill(static_cast<pid_t>(owner.processId()), SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(c.desktop.clipboard.text());
    EXPECT_FALSE(QCoro::waitFor(c.capturer.captureSelectionViaClipboard(true)));
    // Qt's own reads would wait five seconds each.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(window->waitForState(
        [](const QJsonObject &s) { return s.value("entrySelection").toArray() == QJsonArray{5, 8}; }));

    ::kill(static_cast<pid_t>(owner.processId()), SIGCONT);
    // (It first answers the requests that timed out.)
    EXPECT_TRUE(waitUntil([&] { return c.desktop.clipboard.text() == contents; }));
    // What was read from another program goes back as it was.
    const auto again = c.desktop.clipboard.snapshot();
    ASSERT_TRUE(again);
    c.desktop.clipboard.restore(*again);
    EXPECT_TRUE(c.desktop.clipboard.holdsOwnContents());
    EXPECT_EQ(c.desktop.clipboard.text(), contents);
    owner.kill();
    owner.waitForFinished(5000);
}

// xterm and uxterm bind no copy chord: the clipboard fallback takes what the terminal has
// selected from the primary selection, without a key and without touching the clipboard. What
// another program put there is not the terminal's selection.
TEST(CaptureDesktop, ClipboardFallbackInXtermReadsItsSelection)
{
    for (const QString &terminal : {QStringLiteral("xterm"), QStringLiteral("uxterm")}) {
        SCOPED_TRACE(terminal.toStdString());
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString ready = dir.filePath("ready");
        QProcess xterm;
        xterm.start(terminal, {"-geometry", "60x5", "-e", "sh", "-c",
                               QStringLiteral("printf 'pick these words\\n'; touch '%1'; exec cat").arg(ready)});
        ASSERT_TRUE(xterm.waitForStarted());
        Capture c(Capture::Reads::nothing);
        std::optional<FrontmostApplication> app;
        ASSERT_TRUE(waitUntil([&] {
            app = c.desktop.workspace.frontmostApplication();
            return QFile::exists(ready) && app && app->pastesFromPrimarySelection();
        }, 10000));
        const QString users = QStringLiteral("the user's clipboard");
        c.desktop.clipboard.setText(users);
        ASSERT_TRUE(waitUntil([&] { return c.desktop.clipboard.text() == users; }));

        // A double click on the second word of the first line (column 7) selects it.
        // (A click sent to the window would be synthetic, which xterm ignores: this one is
        // the pointer's.)
        ASSERT_TRUE(DesktopFixture::run("xdotool", {"mousemove", "--window", QString::number(app->windowId), "47", "8"}));
        // A terminal that has just come up may take the first click for itself: click again
        // until the word is selected.
        std::optional<QString> captured;
        for (int attempt = 0; attempt < 3 && !captured; ++attempt) {
            ASSERT_TRUE(DesktopFixture::run("xdotool", {"click", "--repeat", "2", "--delay", "80", "1"}));
            waitUntil([&] {
                captured = QCoro::waitFor(c.capturer.captureSelectionViaClipboard(true));
                return captured.has_value();
            }, 1000);
        }
        EXPECT_EQ(captured, QStringLiteral("these"));
        EXPECT_EQ(c.desktop.clipboard.text(), users);

        // Another program takes the primary selection: the terminal shows nothing selected.
        QProcess other;
        other.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-quiet")});
        ASSERT_TRUE(other.waitForStarted(5000));
        other.write("another program's text");
        other.closeWriteChannel();
        EXPECT_TRUE(waitUntil([&] { return !QCoro::waitFor(c.capturer.captureSelectionViaClipboard(true)); }));
        other.kill();
        other.waitForFinished(5000);
        xterm.kill();
        xterm.waitForFinished();
    }
}

// Looking up the caret asks GTK for no empty range (it logs a failed assertion for each such
// question, at every hotkey press): not in an empty field, not for a bare caret in text.
TEST(CaptureDesktop, CaretLookupAsksForNoEmptyRange)
{
    // The fixture writes its warnings where this process writes its own: to a file meanwhile.
    QTemporaryFile warnings;
    ASSERT_TRUE(warnings.open());
    const int saved = ::dup(2);
    ASSERT_GE(saved, 0);
    ::dup2(warnings.handle(), 2);
    auto empty = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "", "--caption", "Empty"});
    auto text = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--view", "one two", "--focus", "view", "--select", "3", "3",
                                                                  "--caption", "Caret"});
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(empty && text);

    test::RealDesktop desktop;
    ASSERT_TRUE(desktop.start());
    CursorLocator locator(desktop.accessibility);
    ASSERT_TRUE(desktop.waitForFocusedField(QStringLiteral("one two")));
    EXPECT_TRUE(QCoro::waitFor(locator.caretRect()));
    ASSERT_TRUE(empty->activate());
    ASSERT_TRUE(desktop.waitForFocusedField(QString()));
    EXPECT_TRUE(QCoro::waitFor(locator.caretRect())); // the field's frame
    text.reset();
    empty.reset();
    warnings.seek(0);
    const QByteArray logged = warnings.readAll();
    EXPECT_FALSE(logged.contains("atk_text_get_range_extents")) << logged.toStdString();
}
