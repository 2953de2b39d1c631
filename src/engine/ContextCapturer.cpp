#include "engine/ContextCapturer.h"

#include "engine/Pause.h"
#include "model/GraphemeCount.h"
#include "model/Log.h"
#include "platform/Clipboard.h"
#include "platform/JpegEncoder.h"
#include "platform/KeySynthesizer.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <chrono>
#include <memory>

namespace tessaryn {

namespace {

const char *logTag = "ContextCapturer";

void logLine(const QString &text)
{
    Log::tagged(logTag, text);
}

// What each read did: off unless the accessibility category's debug output is on.
void traceLine(const QString &text)
{
    Log::debug(lcAccessibilityCalls(), logTag, text);
}

bool isTransient(AccessibilityError error)
{
    return error == AccessibilityError::apiDisabled || error == AccessibilityError::cannotComplete
           || error == AccessibilityError::failure;
}

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ContextCapturer::ContextCapturer(Accessibility &accessibility, Workspace &workspace,
                                 Clipboard &clipboard, KeySynthesizer &keys, ScreenCapture &screen,
                                 Timings timings, Clock clock)
    : m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_clipboard(clipboard)
    , m_keys(keys)
    , m_screen(screen)
    , m_timings(timings)
    , m_clock(clock ? std::move(clock) : Clock(steadySeconds))
{
}

QString ContextCapturer::axErrorName(AccessibilityError error)
{
    switch (error) {
    case AccessibilityError::success: return QStringLiteral("kAXErrorSuccess");
    case AccessibilityError::failure: return QStringLiteral("kAXErrorFailure");
    case AccessibilityError::illegalArgument: return QStringLiteral("kAXErrorIllegalArgument");
    case AccessibilityError::invalidUIElement: return QStringLiteral("kAXErrorInvalidUIElement");
    case AccessibilityError::invalidUIElementObserver:
        return QStringLiteral("kAXErrorInvalidUIElementObserver");
    case AccessibilityError::cannotComplete: return QStringLiteral("kAXErrorCannotComplete");
    case AccessibilityError::attributeUnsupported:
        return QStringLiteral("kAXErrorAttributeUnsupported");
    case AccessibilityError::actionUnsupported: return QStringLiteral("kAXErrorActionUnsupported");
    case AccessibilityError::notificationUnsupported:
        return QStringLiteral("kAXErrorNotificationUnsupported");
    case AccessibilityError::notImplemented: return QStringLiteral("kAXErrorNotImplemented");
    case AccessibilityError::notificationAlreadyRegistered:
        return QStringLiteral("kAXErrorNotificationAlreadyRegistered");
    case AccessibilityError::notificationNotRegistered:
        return QStringLiteral("kAXErrorNotificationNotRegistered");
    case AccessibilityError::apiDisabled: return QStringLiteral("kAXErrorAPIDisabled");
    case AccessibilityError::noValue: return QStringLiteral("kAXErrorNoValue");
    case AccessibilityError::parameterizedAttributeUnsupported:
        return QStringLiteral("kAXErrorParameterizedAttributeUnsupported");
    case AccessibilityError::notEnoughPrecision:
        return QStringLiteral("kAXErrorNotEnoughPrecision");
    }
    return QStringLiteral("AXError(%1)").arg(int(error));
}

// --- Attribute reads with cool-down and throttled failure lines ---

bool ContextCapturer::inCooldown(const QString &label) const
{
    const auto it = axFailureStates.constFind(label);
    return it != axFailureStates.constEnd() && isTransient(it->lastError)
           && m_clock() - it->lastAttemptAt < axFailureCooldown;
}

bool ContextCapturer::recordFailure(const QString &label, AccessibilityError error)
{
    const double now = m_clock();
    const auto it = axFailureStates.constFind(label);
    const double previous = it == axFailureStates.constEnd() ? 0 : it->lastLogAt;
    const bool mayLog = now - previous >= axFailureLogInterval;
    axFailureStates.insert(label, AXFailureState{error, now, mayLog ? now : previous});
    return mayLog;
}

template <typename T>
QCoro::Task<std::optional<T>> ContextCapturer::copyAttribute(QCoro::Task<AccessibilityResult<T>> read,
                                                             QString label)
{
    // Callers check inCooldown() before they start the read.
    const auto result = co_await std::move(read);
    if (result.ok()) {
        axFailureStates.remove(label);
        co_return result.value;
    }
    if (recordFailure(label, result.error))
        logLine(QStringLiteral("Failed to get %1, error: %2").arg(label, axErrorName(result.error)));
    co_return std::nullopt;
}

QCoro::Task<std::optional<AccessibleElement>> ContextCapturer::focusedApplicationElement()
{
    const QString label = QStringLiteral("focused app");
    if (!inCooldown(label)) {
        if (auto app = co_await copyAttribute(m_accessibility.focusedApplication(), label))
            co_return app;
    }
    const auto frontmost = m_workspace.frontmostApplication();
    if (!frontmost) {
        logLine(QStringLiteral("No frontmost application available for fallback"));
        co_return std::nullopt;
    }
    // (Concatenated, not .arg() in a chain: a name may itself hold "%1".)
    traceLine(QStringLiteral("Falling back to frontmost app: ")
            + frontmost->localizedName.value_or(QStringLiteral("unknown")) + QStringLiteral(" (")
            + QString::number(frontmost->processIdentifier) + QLatin1Char(')'));
    const auto app = co_await m_accessibility.applicationForProcess(frontmost->processIdentifier);
    co_return app.hasValue() ? app.value : std::nullopt;
}

QCoro::Task<std::optional<AccessibleElement>> ContextCapturer::focusedElement()
{
    const QString systemWide = QStringLiteral("focused element (system-wide)");
    if (!inCooldown(systemWide)) {
        if (auto element = co_await copyAttribute(m_accessibility.focusedElement(), systemWide))
            co_return element;
    }
    const auto app = co_await focusedApplicationElement();
    if (!app)
        co_return std::nullopt;
    const QString appLabel = QStringLiteral("focused element (app)");
    if (inCooldown(appLabel))
        co_return std::nullopt;
    co_return co_await copyAttribute(m_accessibility.focusedElementOfApplication(*app), appLabel);
}

// --- Reads ---

QCoro::Task<std::optional<QString>> ContextCapturer::getSelectedText()
{
    const auto element = co_await focusedElement();
    if (!element)
        co_return std::nullopt;
    const auto result = co_await m_accessibility.selectedText(*element);
    if (!result.ok()) {
        logLine(QStringLiteral("Failed to get selected text, error: %1").arg(axErrorName(result.error)));
        co_return std::nullopt;
    }
    co_return result.value;
}

QCoro::Task<std::optional<QString>> ContextCapturer::getSelectedTextAsync()
{
    std::optional<QString> selection;
    if (m_accessibility.isTrusted())
        selection = co_await getSelectedText();
    // xterm is not on the accessibility bus: what it has selected is its primary selection.
    if (!selection) {
        const auto frontmost = m_workspace.frontmostApplication();
        if (frontmost && frontmost->pastesFromPrimarySelection())
            selection = m_clipboard.primarySelectionText(frontmost->windowId);
    }
    co_return selection;
}

QCoro::Task<std::optional<QString>> ContextCapturer::getWindowTitle()
{
    std::optional<QString> title;
    if (const auto app = co_await focusedApplicationElement()) {
        const QString windowLabel = QStringLiteral("focused window");
        std::optional<AccessibleElement> window;
        if (!inCooldown(windowLabel))
            window = co_await copyAttribute(m_accessibility.focusedWindow(*app), windowLabel);
        const QString titleLabel = QStringLiteral("window title");
        if (window && !inCooldown(titleLabel))
            title = co_await copyAttribute(m_accessibility.title(*window), titleLabel);
    }
    // Applications without accessible windows (terminals, some browsers) still name their
    // window to the window manager.
    if (!title || title->isEmpty()) {
        if (const auto frontmost = m_workspace.frontmostApplication(); frontmost && frontmost->windowTitle)
            title = frontmost->windowTitle;
    }
    co_return title;
}

QCoro::Task<std::optional<QString>> ContextCapturer::getWindowTitleAsync()
{
    if (!m_accessibility.isTrusted())
        co_return std::nullopt;
    co_return co_await getWindowTitle();
}

QCoro::Task<std::optional<AccessibilityTextSnapshot>>
ContextCapturer::windowedValue(AccessibleElement element, TextRange selection)
{
    const qsizetype start = qMax<qsizetype>(selection.location - 512, 0);
    const qsizetype length = qMax<qsizetype>(selection.length + 1024, 1);
    const auto text = co_await m_accessibility.stringForRange(element, TextRange{start, length});
    if (!text.hasValue())
        co_return std::nullopt;
    co_return AccessibilityTextSnapshot{*text.value,
                                        TextRange{selection.location - start, selection.length}, start};
}

QCoro::Task<std::optional<AccessibilityTextSnapshot>> ContextCapturer::fetchFocusedTextSnapshot()
{
    traceLine(QStringLiteral("fetchFocusedTextSnapshot called, AXIsProcessTrusted: %1")
                .arg(m_accessibility.isTrusted() ? QStringLiteral("true") : QStringLiteral("false")));
    const auto element = co_await focusedElement();
    if (!element)
        co_return std::nullopt;

    // The text and the selection in one go: the backend asks for both at once.
    const Accessibility::TextReads reads = co_await m_accessibility.valueAndSelection(*element);
    std::optional<TextRange> range;
    const AccessibilityResult<TextRange> &rangeResult = reads.selection;
    if (rangeResult.hasValue() && rangeResult->location >= 0 && rangeResult->length >= 0)
        range = *rangeResult.value;

    const AccessibilityResult<QString> &valueResult = reads.value;
    traceLine(QStringLiteral("kAXValueAttribute result: %1").arg(axErrorName(valueResult.error)));
    std::optional<QString> value;
    if (valueResult.hasValue()) {
        value = *valueResult.value;
        traceLine(QStringLiteral("Got value string, length: %1").arg(graphemeCount(*value)));
    }

    const auto returning = [](AccessibilityTextSnapshot snapshot) {
        traceLine(QStringLiteral("Returning snapshot with value length: %1")
                    .arg(graphemeCount(snapshot.value)));
        return std::optional<AccessibilityTextSnapshot>(std::move(snapshot));
    };

    if (value && !value->trimmed().isEmpty())
        co_return returning({*value, range});

    if (range) {
        if (auto windowed = co_await windowedValue(*element, *range)) {
            traceLine(QStringLiteral("Using fallback windowed value, length: %1")
                        .arg(graphemeCount(windowed->value)));
            co_return returning(*windowed);
        }
    }
    if (!value) {
        traceLine(QStringLiteral("No value string found, returning nil"));
        co_return std::nullopt;
    }
    co_return returning({*value, range});
}

QCoro::Task<std::optional<AccessibilityTextSnapshot>> ContextCapturer::fetchFocusedTextSnapshotAsync()
{
    if (!m_accessibility.isTrusted())
        co_return std::nullopt;
    co_return co_await fetchFocusedTextSnapshot();
}

std::optional<AccessibilityTextSnapshot> ContextCapturer::fetchFocusedTextSnapshotBlocking()
{
    if (!m_accessibility.isTrusted())
        return std::nullopt;
    // The reads run in the backend's blocking mode: each completes before it returns and no
    // event loop runs, so nothing else of this thread (no posted work, no timer) runs in the
    // middle of the snapshot. The bound covers all of its reads.
    struct Shared {
        bool done = false;
        std::optional<AccessibilityTextSnapshot> snapshot;
    };
    auto shared = std::make_shared<Shared>();
    m_accessibility.setBlockingDeadline(QDeadlineTimer(m_timings.blockingSnapshotTimeoutMs));
    [](ContextCapturer *self, std::shared_ptr<Shared> state) -> QCoro::Task<> {
        state->snapshot = co_await self->fetchFocusedTextSnapshot();
        state->done = true;
    }(this, shared);
    m_accessibility.setBlockingDeadline(std::nullopt);
    // A backend without blocking mode leaves the reads running: their answer comes too late.
    return shared->done ? shared->snapshot : std::nullopt;
}

// --- Clipboard fallback ---

bool ContextCapturer::copySelection()
{
    return m_keys.send(KeyAction::copy);
}

QCoro::Task<> ContextCapturer::putSelectionBack(std::optional<AccessibleElement> element,
                                                std::optional<TextRange> range)
{
    if (element && range)
        co_await m_accessibility.setSelectedTextRange(*element, *range);
}

void ContextCapturer::restoreClipboard(const ClipboardSnapshot &saved, quint64 changeCountAfterRead)
{
    // Only what our copy put there is replaced; anything copied since is left alone.
    if (m_clipboard.changeCount() == changeCountAfterRead)
        m_clipboard.restore(saved);
}

QCoro::Task<std::optional<QString>> ContextCapturer::captureSelectionViaClipboard(bool allowSelectAll)
{
    const QString miss = QStringLiteral("Clipboard fallback did not capture selection");
    const auto hit = [](const QString &text) {
        traceLine(QStringLiteral("Clipboard fallback captured selection, length: %1")
                    .arg(graphemeCount(text)));
    };
    const auto frontmost = m_workspace.frontmostApplication();
    // xterm binds no copy chord: what it has selected is the primary selection, read without
    // any key and without touching the clipboard.
    if (frontmost && frontmost->pastesFromPrimarySelection()) {
        const std::optional<QString> text = m_clipboard.primarySelectionText(frontmost->windowId);
        if (text && !text->isEmpty()) {
            hit(*text);
            co_return text;
        }
        logLine(miss);
        co_return std::nullopt;
    }
    // Contents that cannot be saved could not be put back: copying would lose them for good.
    const std::optional<ClipboardSnapshot> savedContents = m_clipboard.snapshot();
    if (!savedContents) {
        logLine(miss);
        co_return std::nullopt;
    }
    const ClipboardSnapshot saved = *savedContents;
    const quint64 count0 = m_clipboard.changeCount();
    // In a terminal select-all means something else; copy there is still safe.
    const bool selectAllAllowed = allowSelectAll && !(frontmost && frontmost->isTerminal());

    copySelection();
    co_await Pause::wait(std::chrono::milliseconds(m_timings.afterCopyMs));

    if (m_clipboard.changeCount() != count0) {
        const std::optional<QString> text = m_clipboard.text();
        const bool empty = !text || text->isEmpty();
        if (!(selectAllAllowed && empty)) {
            restoreClipboard(saved, m_clipboard.changeCount());
            if (!empty) {
                hit(*text);
                co_return text;
            }
            logLine(miss);
            co_return std::nullopt;
        }
    } else if (!selectAllAllowed) {
        logLine(miss);
        co_return std::nullopt;
    }

    // Select-all retry. Remember where the selection or caret was, to put it back.
    std::optional<AccessibleElement> element;
    std::optional<TextRange> range;
    if (m_accessibility.isTrusted()) {
        element = co_await focusedElement();
        if (element) {
            const auto before = co_await m_accessibility.selectedTextRange(*element);
            if (before.hasValue() && before->location >= 0)
                range = *before.value;
        }
    }
    m_keys.send(KeyAction::selectAll);
    co_await Pause::wait(std::chrono::milliseconds(m_timings.afterSelectAllMs));
    copySelection();
    co_await Pause::wait(std::chrono::milliseconds(m_timings.afterCopyMs));

    if (m_clipboard.changeCount() == count0) {
        co_await putSelectionBack(element, range);
        logLine(miss);
        co_return std::nullopt;
    }
    const std::optional<QString> text = m_clipboard.text();
    const quint64 countAfterRead = m_clipboard.changeCount();
    co_await putSelectionBack(element, range);
    restoreClipboard(saved, countAfterRead);
    if (text && !text->isEmpty()) {
        hit(*text);
        co_return text;
    }
    logLine(miss);
    co_return std::nullopt;
}

// --- Screenshots ---

QCoro::Task<std::optional<QByteArray>> ContextCapturer::captureScreenshot()
{
    if (screenshotMode == ScreenshotMode::none || !m_screen.isAvailable())
        co_return std::nullopt;
    std::optional<QImage> image;
    if (screenshotMode == ScreenshotMode::focusedWindow)
        image = co_await captureFocusedWindow();
    else
        image = co_await captureFullScreen();
    if (!image)
        co_return std::nullopt;
    // Encoding a full window takes about 10 ms: it runs on a worker, so the selection and title
    // reads started alongside go on meanwhile.
    const QImage grabbed = *image;
    const double quality = screenshotQuality;
    QFuture<std::optional<QByteArray>> encoding =
        QtConcurrent::run([grabbed, quality] { return encodeJpeg(grabbed, quality); });
    co_return co_await encoding;
}

QCoro::Task<std::optional<QImage>> ContextCapturer::captureFullScreen()
{
    co_return co_await m_screen.captureDisplay();
}

QCoro::Task<std::optional<QImage>> ContextCapturer::captureFocusedWindow()
{
    // The active window itself, by its id: never another window of the same application.
    const auto frontmost = m_workspace.frontmostApplication();
    if (!frontmost)
        co_return std::nullopt;
    if (frontmost->windowId != 0) {
        if (auto image = co_await m_screen.captureWindow(frontmost->windowId))
            co_return image;
    }
    co_return co_await captureFullScreen();
}

std::optional<QByteArray> ContextCapturer::jpegData(const QImage &image) const
{
    return encodeJpeg(image, screenshotQuality);
}

bool ContextCapturer::canCaptureScreen()
{
    return m_screen.isAvailable();
}

std::optional<QByteArray> ContextCapturer::encodeJpeg(const QImage &image, double quality)
{
    return tessaryn::encodeJpeg(image, quality);
}

std::optional<QImage> ContextCapturer::downscaledImage(const QImage &image, double maxWidth)
{
    const int width = image.width();
    if (image.isNull() || width <= maxWidth || maxWidth < 1)
        return std::nullopt;
    const double newHeight = maxWidth / width * image.height();
    const QImage scaled = image.scaled(int(maxWidth), qMax(1, int(newHeight)), Qt::IgnoreAspectRatio,
                                       Qt::SmoothTransformation);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

// --- The whole context ---

QCoro::Task<CapturedContext> ContextCapturer::captureContext(QString inputBuffer,
                                                             bool includeScreenshot)
{
    const auto frontmost = m_workspace.frontmostApplication();
    // The selection and title reads start now and run while the screenshot is taken: they
    // are on the way to the first request byte. (Tasks start eagerly; awaited below.)
    QCoro::Task<std::optional<QString>> selectionTask = getSelectedTextAsync();
    QCoro::Task<std::optional<QString>> titleTask = getWindowTitleAsync();
    std::optional<QByteArray> screenshot;
    if (includeScreenshot) {
        try {
            screenshot = co_await captureScreenshot();
        } catch (const ScreenCaptureError &) {
            screenshot.reset();
        }
    }
    const auto selection = co_await std::move(selectionTask);
    const auto windowTitle = co_await std::move(titleTask);

    CapturedContext context;
    context.inputBuffer = inputBuffer;
    if (frontmost) {
        context.appBundleID = frontmost->bundleIdentifier;
        context.appName = frontmost->localizedName;
    }
    context.windowTitle = windowTitle;
    context.screenshotData = screenshot;
    context.selection = selection;
    co_return context;
}

} // namespace tessaryn
