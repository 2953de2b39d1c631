#pragma once

#include "model/AccessibilityTextSnapshot.h"
#include "model/CancellationToken.h"
#include "model/DecisionObject.h"
#include "platform/AccessibleElement.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace tessaryn {

class Accessibility;
class Clipboard;
class KeySynthesizer;
class Workspace;

// Pauses of the writer, in milliseconds.
struct OutputWriterTimings {
    int afterEscapeMs = 50;
    int afterDeleteMs = 10;
    int beforePasteMs = 50;
    int afterClipboardSetMs = 20;
};

// Where a result is to be written: the focused top-level window and, where accessibility
// reads it, the focused element, as they were when the request was read.
struct WriteTarget {
    quint64 windowId = 0; // 0: not known (this process was in front), not checked
    std::optional<AccessibleElement> field;
    bool operator==(const WriteTarget &) const = default;
};

// Puts a result into the frontmost application: replaces its selection through accessibility,
// or deletes what the user typed and pastes. Failures are OutputWriterError, or CancelledError
// when the token fires during a pause; nothing more is typed after either. Main thread.
class OutputWriter {
public:
    using Timings = OutputWriterTimings;

    OutputWriter(Accessibility &accessibility, Workspace &workspace, Clipboard &clipboard,
                 KeySynthesizer &keys, bool useClipboardFallback = true,
                 double postPasteDelay = 0.1, Timings timings = {});

    const bool useClipboardFallback;
    const double postPasteDelay; // seconds, after each paste

    QCoro::Task<> write(QString text, ReplacementStrategy strategy, qint64 fallbackCount,
                        CancellationToken token = {});
    // Returns "图片已复制到剪贴板".
    QCoro::Task<QString> writeImage(QByteArray imageBytes, CancellationToken token = {});
    QCoro::Task<> replaceSelection(QString text, CancellationToken token = {});
    QCoro::Task<> paste(QString text, CancellationToken token = {});

    // Replaces exactly this range of the focused field's text (UTF-16 offsets into its whole
    // text), selected through accessibility; when the range cannot be selected, the text is
    // pasted at the caret and nothing is deleted.
    QCoro::Task<> replaceRange(QString text, TextRange range, CancellationToken token = {});
    // Selects the range in the focused field; false when that cannot be done.
    QCoro::Task<bool> selectRange(TextRange range);

    // The focused window and field now.
    QCoro::Task<WriteTarget> focusedTarget();
    // Whether the target still has the focus: the same window is active and, where the
    // focused element can be read, it is the same element.
    QCoro::Task<bool> isFocused(WriteTarget target);
    // Leaves the text on the clipboard (and nothing else happens), for the user to paste.
    void putOnClipboard(const QString &text);
    void putImageOnClipboard(const QByteArray &imageBytes);
    // Whether the frontmost application is a terminal (its paste goes to the prompt and never
    // replaces a selection).
    bool frontmostIsTerminal();

private:
    // Pastes what is on the clipboard, or on the primary selection, which must still be ours.
    QCoro::Task<> pasteFromClipboard(CancellationToken token, bool fromPrimarySelection = false);
    // Whether the focused field, read before a paste as before, now holds text once more.
    QCoro::Task<bool> pasteLanded(AccessibleElement field, QString before, QString text);

    Accessibility &m_accessibility;
    Workspace &m_workspace;
    Clipboard &m_clipboard;
    KeySynthesizer &m_keys;
    Timings m_timings;
};

} // namespace tessaryn
