#pragma once

#include "model/AccessibilityTextSnapshot.h"
#include "model/CapturedContext.h"
#include "model/ScreenshotMode.h"
#include "platform/Accessibility.h"
#include "platform/Clipboard.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace tessaryn {

class Clipboard;
class KeySynthesizer;
class ScreenCapture;
class Workspace;

// Pauses of the clipboard fallback and the bound of the blocking snapshot.
struct ContextCapturerTimings {
    int afterCopyMs = 60;
    int afterSelectAllMs = 40;
    // All reads of one blocking snapshot (up to about ten, each within the backend's per-call
    // time-out of about 300 ms) together.
    int blockingSnapshotTimeoutMs = 3000;
};

// Reads what the frontmost application shows: its identity, the focused window's title, the
// selection, the focused text field's snapshot, a screenshot, and the selection copied through
// the clipboard. Main thread only.
class ContextCapturer {
public:
    struct AXFailureState {
        AccessibilityError lastError = AccessibilityError::success;
        double lastAttemptAt = 0; // seconds of the capturer's clock
        double lastLogAt = 0;     // 0 when no line was printed
    };

    using Timings = ContextCapturerTimings;
    using Clock = std::function<double()>; // seconds, monotonic

    ContextCapturer(Accessibility &accessibility, Workspace &workspace, Clipboard &clipboard,
                    KeySynthesizer &keys, ScreenCapture &screen, Timings timings = {},
                    Clock clock = {});

    ScreenshotMode screenshotMode = ScreenshotMode::focusedWindow;
    double screenshotQuality = 0.7;
    double maxScreenshotWidth = 1920;
    QHash<QString, AXFailureState> axFailureStates;
    double axFailureCooldown = 0.4;
    double axFailureLogInterval = 2.0;

    QCoro::Task<CapturedContext> captureContext(QString inputBuffer, bool includeScreenshot);

    // The focused text element's text and selection.
    QCoro::Task<std::optional<AccessibilityTextSnapshot>> fetchFocusedTextSnapshot();
    // The same, nothing without accessibility access.
    QCoro::Task<std::optional<AccessibilityTextSnapshot>> fetchFocusedTextSnapshotAsync();
    // The same, complete when it returns: the reads block this thread (no event loop runs) for
    // at most blockingSnapshotTimeoutMs in all.
    std::optional<AccessibilityTextSnapshot> fetchFocusedTextSnapshotBlocking();

    QCoro::Task<std::optional<QString>> getSelectedText();
    QCoro::Task<std::optional<QString>> getSelectedTextAsync();
    QCoro::Task<std::optional<QString>> getWindowTitle();
    QCoro::Task<std::optional<QString>> getWindowTitleAsync();

    // Copies the selection with the copy shortcut (and, when that gives nothing and
    // allowSelectAll is set, with select-all first), then puts the clipboard and the field's
    // selection back.
    QCoro::Task<std::optional<QString>> captureSelectionViaClipboard(bool allowSelectAll);

    // JPEG of the focused window or the display, as screenshotMode says. Throws
    // ScreenCaptureError.
    QCoro::Task<std::optional<QByteArray>> captureScreenshot();
    QCoro::Task<std::optional<QImage>> captureFocusedWindow();
    QCoro::Task<std::optional<QImage>> captureFullScreen();

    std::optional<QByteArray> jpegData(const QImage &image) const;
    // The image as JPEG at a quality between 0 and 1; any thread.
    static std::optional<QByteArray> encodeJpeg(const QImage &image, double quality);
    // Whether the screen can be captured in this session.
    bool canCaptureScreen();
    // Scaled to maxWidth keeping the aspect ratio; nothing when the image is not wider.
    static std::optional<QImage> downscaledImage(const QImage &image, double maxWidth);

    static QString axErrorName(AccessibilityError error);

private:
    template <typename T>
    QCoro::Task<std::optional<T>> copyAttribute(QCoro::Task<AccessibilityResult<T>> read,
                                                QString label);
    bool recordFailure(const QString &label, AccessibilityError error);
    bool inCooldown(const QString &label) const;

    QCoro::Task<std::optional<AccessibleElement>> focusedElement();
    QCoro::Task<std::optional<AccessibleElement>> focusedApplicationElement();
    QCoro::Task<std::optional<AccessibilityTextSnapshot>>
    windowedValue(AccessibleElement element, TextRange selection);

    bool copySelection();
    QCoro::Task<> putSelectionBack(std::optional<AccessibleElement> element,
                                   std::optional<TextRange> range);
    void restoreClipboard(const ClipboardSnapshot &saved, quint64 changeCountAfterRead);

    Accessibility &m_accessibility;
    Workspace &m_workspace;
    Clipboard &m_clipboard;
    KeySynthesizer &m_keys;
    ScreenCapture &m_screen;
    Timings m_timings;
    Clock m_clock;
};

} // namespace tessaryn
