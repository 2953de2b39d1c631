#pragma once

#include "model/AccessibilityTextSnapshot.h"
#include "model/CancellationToken.h"
#include "model/DecisionObject.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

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

private:
    QCoro::Task<> pasteFromClipboard(CancellationToken token);

    Accessibility &m_accessibility;
    Workspace &m_workspace;
    Clipboard &m_clipboard;
    KeySynthesizer &m_keys;
    Timings m_timings;
};

} // namespace tessaryn
