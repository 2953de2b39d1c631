#include "engine/ContextCapturer.h"

#include "support/FakeAccessibility.h"
#include "support/FakeClipboard.h"
#include "support/FakeKeySynthesizer.h"
#include "support/FakeScreenCapture.h"
#include "support/FakeWorkspace.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QLoggingCategory>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

struct Desktop {
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakeClipboard clipboard;
    FakeKeySynthesizer keys;
    FakeScreenCapture screen;
    double now = 1000;
    ContextCapturer capturer{accessibility, workspace, clipboard, keys, screen,
                             ContextCapturerTimings{1, 1}, [this] { return now; }};
    Desktop() { workspace.frontmost = FakeWorkspace::editor(); }
};

template <typename T>
T run(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Turns the per-call accessibility diagnostics on while it lives, as QT_LOGGING_RULES does.
struct AccessibilityTrace {
    AccessibilityTrace() { QLoggingCategory::setFilterRules(QStringLiteral("tessaryn.accessibility.debug=true")); }
    ~AccessibilityTrace() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

// Each read's trace stays out of the output unless asked for; failures are always said.
TEST(ContextCapturerSnapshot, PerCallDiagnosticsOnlyWhenTheirCategoryIsOn)
{
    const QStringList traced = {"fetchFocusedTextSnapshot called, AXIsProcessTrusted: true",
                                "kAXValueAttribute result: kAXErrorSuccess", "Got value string, length: 5",
                                "Returning snapshot with value length: 5"};
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "category on" : "default");
        std::optional<AccessibilityTrace> trace;
        if (on)
            trace.emplace();
        Desktop d;
        d.accessibility.addFocusedTextField(QStringLiteral("hello"));
        LogCapture log;
        EXPECT_TRUE(run(d.capturer.fetchFocusedTextSnapshot()));
        for (const QString &line : traced)
            EXPECT_EQ(log.contains(line), on) << line.toStdString() << "\n" << log.joined().toStdString();

        Desktop failing;
        failing.accessibility.setGlobalError("focusedElement", AccessibilityError::cannotComplete);
        LogCapture errors;
        run(failing.capturer.fetchFocusedTextSnapshot());
        EXPECT_TRUE(errors.contains("[ContextCapturer] Failed to get focused element (system-wide), error: "))
            << errors.joined().toStdString();
    }
}

TEST(ContextCapturerSnapshot, ValueRangeAndWindowedFallback)
{
    const QString longText = QString(3000, QLatin1Char('x')).replace(1995, 10, QStringLiteral("0123456789"));
    struct Case {
        const char *name;
        QString text;
        std::optional<TextRange> selection;
        bool valueReadFails;
        std::optional<AccessibilityTextSnapshot> expected;
    };
    const Case cases[] = {
        {"plain value", QStringLiteral("hello"), TextRange{1, 2}, false,
         AccessibilityTextSnapshot{QStringLiteral("hello"), TextRange{1, 2}}},
        {"window near the start", longText, TextRange{100, 5}, true,
         AccessibilityTextSnapshot{longText.mid(0, 1029), TextRange{100, 5}}},
        {"window deep in the text", longText, TextRange{2000, 5}, true,
         AccessibilityTextSnapshot{longText.mid(1488, 1029), TextRange{512, 5}, 1488}},
        {"blank value without range", QStringLiteral("   "), std::nullopt, false,
         AccessibilityTextSnapshot{QStringLiteral("   "), std::nullopt}},
        {"no value, no range", QStringLiteral("abc"), std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        const auto field = d.accessibility.addFocusedTextField(c.text, c.selection);
        if (!c.selection)
            d.accessibility.element(field).selection.reset();
        if (c.valueReadFails)
            d.accessibility.element(field).errors.insert("value", AccessibilityError::noValue);
        AccessibilityTrace trace;
        LogCapture log;
        EXPECT_EQ(run(d.capturer.fetchFocusedTextSnapshot()), c.expected);
        EXPECT_TRUE(log.contains(c.valueReadFails ? "kAXValueAttribute result: kAXErrorNoValue"
                                                  : "kAXValueAttribute result: kAXErrorSuccess"));
    }
}

TEST(ContextCapturerSnapshot, NothingWithoutAccessOrFocus)
{
    Desktop d;
    d.accessibility.addFocusedTextField(QStringLiteral("abc"));
    d.accessibility.setTrusted(false);
    EXPECT_FALSE(run(d.capturer.fetchFocusedTextSnapshotAsync()));
    EXPECT_FALSE(d.capturer.fetchFocusedTextSnapshotBlocking());

    Desktop empty;
    empty.workspace.frontmost.reset();
    LogCapture log;
    EXPECT_FALSE(run(empty.capturer.fetchFocusedTextSnapshot()));
    EXPECT_TRUE(log.contains("[ContextCapturer] No frontmost application available for fallback"));

    // Without a focused application the window system's frontmost one is named, exactly as
    // it calls itself (even with a placeholder-like "%1" in its name) or "unknown".
    for (const auto &[name, line] :
         {std::pair{std::optional<QString>(QStringLiteral("50%1 Off")),
                    QStringLiteral("[ContextCapturer] Falling back to frontmost app: 50%1 Off (4242)")},
          std::pair{std::optional<QString>(),
                    QStringLiteral("[ContextCapturer] Falling back to frontmost app: unknown (4242)")}}) {
        Desktop d;
        d.workspace.frontmost->localizedName = name;
        d.accessibility.setGlobalError("focusedElement", AccessibilityError::noValue);
        d.accessibility.setGlobalError("focusedApplication", AccessibilityError::noValue);
        AccessibilityTrace trace;
        LogCapture fallback;
        run(d.capturer.fetchFocusedTextSnapshot());
        EXPECT_EQ(fallback.lines().count(line), 1) << fallback.lines().join('\n').toStdString();
    }
}

// The blocking form is complete when it returns, runs nothing else of the thread meanwhile
// (work posted before it waits), and its bound covers an application slow at every read (here
// also the application-wide focus path: five reads).
TEST(ContextCapturerSnapshot, BlockingFormRunsNothingElseAndWaitsForSlowReads)
{
    for (const int delayMs : {2, 280}) {
        SCOPED_TRACE(delayMs);
        Desktop d;
        d.accessibility.addFocusedTextField(QStringLiteral("typed"), TextRange{5, 0});
        if (delayMs > 100)
            d.accessibility.setGlobalError("focusedElement", AccessibilityError::noValue);
        d.accessibility.setDelay(delayMs);
        bool posted = false;
        QMetaObject::invokeMethod(&d.accessibility, [&] { posted = true; }, Qt::QueuedConnection);
        QTimer::singleShot(0, &d.accessibility, [&] { posted = true; });
        const auto snapshot = d.capturer.fetchFocusedTextSnapshotBlocking();
        EXPECT_FALSE(posted);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->value, QStringLiteral("typed"));
        EXPECT_EQ(snapshot->selectedRange, (TextRange{5, 0}));
        QCoreApplication::processEvents();
        EXPECT_TRUE(posted);
        // Back to asynchronous calls afterwards.
        if (delayMs < 100) {
            EXPECT_TRUE(run(d.capturer.fetchFocusedTextSnapshotAsync()));
        }
    }
}

TEST(ContextCapturerFailures, CooldownAndThrottledLines)
{
    Desktop d;
    d.workspace.frontmost.reset();
    d.accessibility.setGlobalError("focusedElement", AccessibilityError::cannotComplete);
    LogCapture log;
    const QString line = "[ContextCapturer] Failed to get focused element (system-wide), error: kAXErrorCannotComplete";

    run(d.capturer.getSelectedText());
    EXPECT_EQ(d.accessibility.callCount("focusedElement"), 1);
    d.now += 0.3; // inside the cool-down: no call
    run(d.capturer.getSelectedText());
    EXPECT_EQ(d.accessibility.callCount("focusedElement"), 1);
    d.now += 0.7; // past it: called again, but the line is throttled
    run(d.capturer.getSelectedText());
    EXPECT_EQ(d.accessibility.callCount("focusedElement"), 2);
    EXPECT_EQ(log.lines().count(line), 1);
    d.now += 2.0;
    run(d.capturer.getSelectedText());
    EXPECT_EQ(log.lines().count(line), 2);

    // A failure that is not transient never skips the next read.
    d.accessibility.setGlobalError("focusedElement", AccessibilityError::noValue);
    d.now += 3.0;
    run(d.capturer.getSelectedText());
    d.now += 0.1;
    run(d.capturer.getSelectedText());
    EXPECT_EQ(d.accessibility.callCount("focusedElement"), 5);

    // Success clears the label.
    d.accessibility.clearGlobalError("focusedElement");
    d.accessibility.addFocusedTextField(QStringLiteral("x"));
    run(d.capturer.getSelectedText());
    EXPECT_FALSE(d.capturer.axFailureStates.contains("focused element (system-wide)"));
}

TEST(ContextCapturerClipboard, FallbackCasesRestoreClipboardAndSelection)
{
    const ClipboardSnapshot former{{{"text/plain", "former"}, {"text/html", "<b>former</b>"}}};
    struct Case {
        const char *name;
        bool copyCopiesSelection; // Ctrl+C alone copies something
        bool allowSelectAll;
        const char *terminal; // the window class, or none
        bool formerEmpty;
        std::optional<QString> expected;
        QList<KeyAction> keys;
        bool unreadable = false; // the clipboard's owner does not answer
    };
    const QList<KeyAction> copyOnly{KeyAction::copy};
    const QList<KeyAction> withSelectAll{KeyAction::copy, KeyAction::selectAll, KeyAction::copy};
    const Case cases[] = {
        {"copy works", true, true, nullptr, false, QStringLiteral("quick"), copyOnly},
        {"select-all retry", false, true, nullptr, false, QStringLiteral("the quick fox"), withSelectAll},
        {"empty clipboard stays empty", false, true, nullptr, true, QStringLiteral("the quick fox"), withSelectAll},
        {"no change, no select-all", false, false, nullptr, false, std::nullopt, copyOnly},
        {"terminal skips select-all", false, true, "xfce4-terminal", false, std::nullopt, copyOnly},
        {"unreadable clipboard: no copy that would lose it", true, true, nullptr, false, std::nullopt, {}, true},
        // xterm copies nothing by keys: its own primary selection, no key sent, no clipboard
        // write; another window's primary selection is not its selection.
        {"xterm: its primary selection", false, true, "XTerm", false, QStringLiteral("quick"), {}},
        {"xterm: another window's primary selection", false, true, "UXTerm", false, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        if (c.terminal) {
            d.workspace.frontmost->windowClass = QString::fromLatin1(c.terminal);
            d.clipboard.foreignPrimarySelection = QStringLiteral("quick");
            d.clipboard.foreignPrimaryOwner = d.workspace.frontmost->windowId + (c.terminal == std::string("UXTerm"));
        }
        const auto field = d.accessibility.addFocusedTextField(QStringLiteral("the quick fox"),
                                                               TextRange{4, c.copyCopiesSelection ? 5 : 0});
        if (!c.formerEmpty)
            d.clipboard.externalCopy(former);
        d.clipboard.unreadable = c.unreadable;
        bool allSelected = false;
        d.keys.onSend = [&](KeyAction action) {
            auto &el = d.accessibility.element(field);
            if (action == KeyAction::selectAll) {
                el.selection = TextRange{0, el.value->size()};
                allSelected = true;
            }
            if (action == KeyAction::copy && el.selection->length > 0)
                d.clipboard.externalCopy(el.value->mid(el.selection->location, el.selection->length));
        };
        const int writesBefore = d.clipboard.writes;
        AccessibilityTrace trace;
        LogCapture log;
        EXPECT_EQ(run(d.capturer.captureSelectionViaClipboard(c.allowSelectAll)), c.expected);
        EXPECT_EQ(d.keys.sent, c.keys);
        EXPECT_EQ(allSelected, c.keys.contains(KeyAction::selectAll));
        if (c.expected) {
            EXPECT_TRUE(log.contains("[ContextCapturer] Clipboard fallback captured selection, length: "
                                     + QString::number(c.expected->size())));
            EXPECT_EQ(d.clipboard.contents, c.formerEmpty ? ClipboardSnapshot{} : former);
        } else {
            EXPECT_TRUE(log.contains("[ContextCapturer] Clipboard fallback did not capture selection"));
            EXPECT_EQ(d.clipboard.writes, writesBefore); // nothing written
            EXPECT_EQ(d.clipboard.contents, former);
        }
        // The field's selection or caret is where it was.
        EXPECT_EQ(d.accessibility.element(field).selection,
                  (TextRange{4, c.copyCopiesSelection ? 5 : 0}));
    }
}

// xterm is not on the accessibility bus: the context's selection is what it has selected (its
// own primary selection), with or without accessibility; another window's is not.
TEST(ContextCapturerClipboard, XtermSelectionIsTheContextsSelection)
{
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "accessibility on" : "accessibility off");
        Desktop d;
        d.accessibility.setTrusted(trusted);
        d.workspace.frontmost->windowClass = QStringLiteral("XTerm");
        d.clipboard.foreignPrimarySelection = QStringLiteral("ls -l");
        d.clipboard.foreignPrimaryOwner = d.workspace.frontmost->windowId;
        EXPECT_EQ(run(d.capturer.captureContext(QString(), false)).selection, QStringLiteral("ls -l"));
        d.clipboard.foreignPrimaryOwner = d.workspace.frontmost->windowId + 1;
        EXPECT_EQ(run(d.capturer.captureContext(QString(), false)).selection, std::nullopt);
    }
}

TEST(ContextCapturerClipboard, LeavesANewerCopyAlone)
{
    Desktop d;
    const auto field = d.accessibility.addFocusedTextField(QStringLiteral("all of it"), TextRange{3, 0});
    d.clipboard.externalCopy(QStringLiteral("former"));
    d.keys.onSend = [&](KeyAction action) {
        auto &el = d.accessibility.element(field);
        if (action == KeyAction::selectAll)
            el.selection = TextRange{0, el.value->size()};
        if (action == KeyAction::copy && el.selection->length > 0)
            d.clipboard.externalCopy(*el.value);
    };
    // The user copies something else while the selection is being put back.
    d.accessibility.setDelay(1);
    auto task = d.capturer.captureSelectionViaClipboard(true);
    bool copiedByUser = false;
    while (!task.isReady()) {
        if (!copiedByUser && d.accessibility.callCount("setSelectedTextRange") == 1) {
            d.clipboard.externalCopy(QStringLiteral("newer"));
            copiedByUser = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(QCoro::waitFor(std::move(task)), QStringLiteral("all of it"));
    ASSERT_TRUE(copiedByUser);
    EXPECT_EQ(d.clipboard.text(), QStringLiteral("newer"));
}

TEST(ContextCapturerScreenshot, ModesAndWindowChoice)
{
    const QImage window = FakeScreenCapture::solid(640, 480, Qt::red);
    const QImage display = FakeScreenCapture::solid(1920, 1080, Qt::blue);
    struct Case {
        const char *name;
        ScreenshotMode mode;
        bool available;
        bool frontmost;
        bool windowOnScreen;
        std::optional<QSize> expected;
    };
    const Case cases[] = {
        {"focused window", ScreenshotMode::focusedWindow, true, true, true, QSize(640, 480)},
        {"window off screen: display", ScreenshotMode::focusedWindow, true, true, false, QSize(1920, 1080)},
        {"no frontmost application", ScreenshotMode::focusedWindow, true, false, true, std::nullopt},
        {"full screen", ScreenshotMode::fullScreen, true, true, true, QSize(1920, 1080)},
        {"mode none", ScreenshotMode::none, true, true, true, std::nullopt},
        {"capture unavailable", ScreenshotMode::focusedWindow, false, true, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.capturer.screenshotMode = c.mode;
        d.screen.available = c.available;
        d.screen.display = display;
        // Another window of the same application is never taken for the active one.
        d.screen.windows.insert(0x500002, FakeScreenCapture::solid(100, 100, Qt::green));
        if (c.windowOnScreen)
            d.screen.windows.insert(FakeWorkspace::editor().windowId, window);
        if (!c.frontmost)
            d.workspace.frontmost.reset();
        const auto jpeg = run(d.capturer.captureScreenshot());
        ASSERT_EQ(jpeg.has_value(), c.expected.has_value());
        if (jpeg) {
            EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
            EXPECT_EQ(QImage::fromData(*jpeg, "JPEG").size(), *c.expected);
        }
        EXPECT_FALSE(d.screen.windowRequests.contains(0x500002));
    }
}

TEST(ContextCapturerScreenshot, CaptureErrorsGiveContextWithoutScreenshot)
{
    Desktop d;
    d.screen.failWindow = true;
    const auto field = d.accessibility.addFocusedTextField(QStringLiteral("one two"), TextRange{4, 3},
                                                           QStringLiteral("Draft"));
    Q_UNUSED(field);
    const CapturedContext context = run(d.capturer.captureContext(QStringLiteral("ask"), true));
    EXPECT_EQ(context.inputBuffer, QStringLiteral("ask"));
    EXPECT_EQ(context.appBundleID, QStringLiteral("org.example.Editor"));
    EXPECT_EQ(context.appName, QStringLiteral("Editor"));
    EXPECT_EQ(context.windowTitle, QStringLiteral("Draft"));
    EXPECT_EQ(context.selection, QStringLiteral("two"));
    EXPECT_FALSE(context.screenshotData);

    // A bare caret selects "", as the accessibility bus answers: not the same as no answer.
    Desktop caret;
    caret.accessibility.addFocusedTextField(QStringLiteral("one two"), TextRange{3, 0});
    EXPECT_EQ(run(caret.capturer.captureContext(QString(), false)).selection, std::optional<QString>(QString()));

    Desktop none;
    none.workspace.frontmost.reset();
    none.accessibility.setTrusted(false);
    const CapturedContext bare = run(none.capturer.captureContext(QString(), true));
    EXPECT_FALSE(bare.appBundleID);
    EXPECT_FALSE(bare.appName);
    EXPECT_FALSE(bare.windowTitle);
    EXPECT_FALSE(bare.selection);
}

// The selection and title reads are under way while the screenshot is taken, not after it.
TEST(ContextCapturerScreenshot, ReadsStartTogetherWithTheScreenshot)
{
    Desktop d;
    d.accessibility.addFocusedTextField(QStringLiteral("one two"), TextRange{4, 3}, QStringLiteral("Draft"));
    d.screen.windows.insert(FakeWorkspace::editor().windowId, FakeScreenCapture::solid(64, 48, Qt::red));
    d.accessibility.setDelay(20);
    QStringList startedBeforeScreenshot;
    d.screen.onRequest = [&] {
        for (const auto &call : d.accessibility.calls())
            startedBeforeScreenshot << call.read;
    };
    const CapturedContext context = run(d.capturer.captureContext(QStringLiteral("ask"), true));
    EXPECT_TRUE(startedBeforeScreenshot.contains("focusedElement")) << startedBeforeScreenshot.join(' ').toStdString();
    EXPECT_TRUE(startedBeforeScreenshot.contains("focusedApplication")) << startedBeforeScreenshot.join(' ').toStdString();
    EXPECT_TRUE(context.screenshotData);
    EXPECT_EQ(context.selection, QStringLiteral("two"));
    EXPECT_EQ(context.windowTitle, QStringLiteral("Draft"));
}

TEST(ContextCapturerScreenshot, DownscaledImage)
{
    EXPECT_FALSE(ContextCapturer::downscaledImage(QImage(1920, 1080, QImage::Format_RGB32), 1920));
    const auto scaled = ContextCapturer::downscaledImage(QImage(3840, 2160, QImage::Format_RGB32), 1920);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->size(), QSize(1920, 1080));
}
