#include "engine/OutputWriter.h"

#include "engine/CancelledError.h"
#include "engine/OutputWriterError.h"
#include "engine/Pause.h"
#include "model/ImageFormats.h"
#include "platform/Accessibility.h"
#include "platform/Clipboard.h"
#include "platform/KeySynthesizer.h"
#include "platform/Workspace.h"

#include <QImage>

#include <cmath>

namespace tessaryn {

OutputWriter::OutputWriter(Accessibility &accessibility, Workspace &workspace, Clipboard &clipboard,
                           KeySynthesizer &keys, bool useClipboardFallback, double postPasteDelay,
                           Timings timings)
    : useClipboardFallback(useClipboardFallback)
    , postPasteDelay(std::isfinite(postPasteDelay) && postPasteDelay >= 0 ? postPasteDelay : 0.1)
    , m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_clipboard(clipboard)
    , m_keys(keys)
    , m_timings(timings)
{
}

QCoro::Task<> OutputWriter::write(QString text, ReplacementStrategy strategy, qint64 fallbackCount,
                                  CancellationToken token)
{
    // (if/else rather than switch: some compilers mishandle co_await inside switch cases)
    if (strategy.method == ReplacementStrategy::Method::replaceSelection) {
        co_await replaceSelection(text, token);
    } else if (strategy.method == ReplacementStrategy::Method::replaceComposition) {
        m_keys.send(KeyAction::escape);
        co_await Pause::orThrow(std::chrono::milliseconds(m_timings.afterEscapeMs), token);
        co_await paste(text, token);
    } else {
        const qint64 count = qMax<qint64>(0, strategy.deleteCharCount.value_or(fallbackCount));
        // Once the first Delete is sent the request is going: a cancellation from then on
        // would leave the field without request and without answer, so the write goes on.
        if (token.isCancelled())
            throw CancelledError();
        const CancellationToken writing = count > 0 ? CancellationToken() : token;
        for (qint64 i = 0; i < count; ++i) {
            m_keys.send(KeyAction::deleteBackward);
            co_await Pause::orThrow(std::chrono::milliseconds(m_timings.afterDeleteMs), writing);
        }
        co_await Pause::orThrow(std::chrono::milliseconds(m_timings.beforePasteMs), writing);
        co_await paste(text, writing);
    }
}

namespace {

// How a write over the selection came out, told from the field's text before and after it.
struct SelectionWrite {
    bool landed = false;
    std::optional<qsizetype> end; // where the written text now ends, when that can be told
};

// The write landed when the field changed where the selection was, whatever form the
// application gave the text (other line ends, no-break spaces, cut to a maximum length): a
// paste then would put it in a second time. A field that did not change at all, or that only
// lost its selection, did not take it.
SelectionWrite judgeSelectionWrite(const QString &before, TextRange selection, const QString &after,
                                   const QString &text)
{
    const qsizetype start = qBound<qsizetype>(0, selection.location, before.size());
    const qsizetype end = qBound<qsizetype>(start, selection.end(), before.size());
    const QStringView prefix = QStringView(before).left(start);
    const QStringView suffix = QStringView(before).mid(end);
    const QStringView afterView(after);
    if (afterView.size() >= prefix.size() + suffix.size() && afterView.startsWith(prefix)
        && afterView.endsWith(suffix)) {
        const QStringView placed = afterView.mid(start, afterView.size() - prefix.size() - suffix.size());
        const QStringView selected = QStringView(before).mid(start, end - start);
        const bool landed = placed == text || (placed != selected && (text.isEmpty() || !placed.isEmpty()));
        return {landed, landed ? std::optional<qsizetype>(start + placed.size()) : std::nullopt};
    }
    // The application changed the text around the selection as well: any change counts.
    return {after != before, std::nullopt};
}

} // namespace

QCoro::Task<> OutputWriter::replaceSelection(QString text, CancellationToken token)
{
    if (!m_accessibility.isTrusted())
        throw OutputWriterError(OutputWriterError::Case::permissionDenied);
    const auto app = m_workspace.frontmostApplication();
    if (!app)
        throw OutputWriterError(OutputWriterError::Case::noFrontmostApp);
    const auto application = co_await m_accessibility.applicationForProcess(app->processIdentifier);
    std::optional<AccessibleElement> element;
    if (application.hasValue()) {
        const auto focused = co_await m_accessibility.focusedElementOfApplication(*application.value);
        if (focused.hasValue())
            element = *focused.value;
    }
    // Without the field's text the write could not be judged: paste instead.
    std::optional<QString> before;
    TextRange selection;
    if (element) {
        const auto value = co_await m_accessibility.value(*element);
        if (value.hasValue()) {
            before = *value.value;
            const auto range = co_await m_accessibility.selectedTextRange(*element);
            selection = range.hasValue() ? *range.value : TextRange{before->size(), 0};
        }
    }
    if (token.isCancelled())
        throw CancelledError();
    if (before && co_await m_accessibility.setSelectedText(*element, text) == AccessibilityError::success) {
        // Some applications report success and change nothing: the field read back decides.
        const auto after = co_await m_accessibility.value(*element);
        if (after.hasValue()) {
            const SelectionWrite write = judgeSelectionWrite(*before, selection, *after.value, text);
            if (write.landed) {
                // Leave the caret after the new text, as typing would.
                if (write.end) {
                    const TextRange caret{*write.end, 0};
                    co_await m_accessibility.setSelectedTextRange(*element, caret);
                }
                co_return;
            }
        }
    }
    co_await paste(text, token);
}

namespace {

OutputWriterError selectionNotOurs()
{
    return OutputWriterError(OutputWriterError::Case::writeFailed,
                             QStringLiteral("another program holds the selection the terminal pastes; "
                                            "the answer is on the clipboard"));
}

} // namespace

QCoro::Task<> OutputWriter::pasteFromClipboard(CancellationToken token, bool fromPrimarySelection)
{
    co_await Pause::orThrow(std::chrono::milliseconds(m_timings.afterClipboardSetMs), token);
    // A terminal pasting the primary selection while another program holds it would insert
    // that program's text (the user's selection) instead of ours.
    if (fromPrimarySelection && !m_clipboard.holdsPrimarySelection())
        throw selectionNotOurs();
    m_keys.send(KeyAction::paste);
    co_await Pause::orThrow(std::chrono::milliseconds(std::lround(postPasteDelay * 1000)), token);
}

namespace {
constexpr int pasteReadBackTries = 3;
constexpr std::chrono::milliseconds pasteReadBackPause{50};
} // namespace

QCoro::Task<bool> OutputWriter::pasteLanded(AccessibleElement field, QString before, QString text)
{
    const qsizetype had = before.count(text);
    for (int attempt = 0; attempt < pasteReadBackTries; ++attempt) {
        if (attempt > 0)
            co_await Pause::wait(pasteReadBackPause);
        const auto after = co_await m_accessibility.value(field);
        if (!after.hasValue())
            co_return false;
        if (after.value->count(text) > had)
            co_return true;
    }
    co_return false;
}

QCoro::Task<> OutputWriter::paste(QString text, CancellationToken token)
{
    // The user's clipboard goes back once the field shows the pasted text (the application has
    // taken it then). Where that cannot be seen, the text stays there to be pasted by hand.
    const std::optional<ClipboardSnapshot> saved = m_clipboard.snapshot();
    std::optional<AccessibleElement> field;
    std::optional<QString> before;
    if (saved && !text.isEmpty() && m_accessibility.isTrusted()) {
        const auto focused = co_await m_accessibility.focusedElement();
        if (focused.hasValue()) {
            const auto value = co_await m_accessibility.value(*focused.value);
            if (value.hasValue()) {
                field = *focused.value;
                before = *value.value;
            }
        }
    }
    m_clipboard.setText(text);
    const auto app = m_workspace.frontmostApplication();
    const bool fromPrimarySelection = app && app->pastesFromPrimarySelection();
    if (fromPrimarySelection && !m_clipboard.setPrimarySelectionText(text))
        throw selectionNotOurs();
    co_await pasteFromClipboard(token, fromPrimarySelection);
    if (!field || !co_await pasteLanded(*field, *before, text))
        co_return;
    if (m_clipboard.holdsOwnContents() && m_clipboard.text() == text)
        m_clipboard.restore(*saved);
}

void OutputWriter::putOnClipboard(const QString &text)
{
    m_clipboard.setText(text);
}

bool OutputWriter::frontmostIsTerminal()
{
    const auto app = m_workspace.frontmostApplication();
    return app && app->isTerminal();
}

void OutputWriter::putImageOnClipboard(const QByteArray &imageBytes)
{
    const QImage image = ImageFormats::decode(imageBytes);
    if (!image.isNull())
        m_clipboard.setImage(image);
}

QCoro::Task<WriteTarget> OutputWriter::focusedTarget()
{
    WriteTarget target;
    // This process's own window (a panel that is closing) says nothing of where the user is.
    if (m_workspace.isSelfActive())
        co_return target;
    if (const auto app = m_workspace.frontmostApplication())
        target.windowId = app->windowId;
    // Only a text field counts: some applications now and then name another object of the
    // same window as focused for a moment (one without text).
    if (m_accessibility.isTrusted()) {
        const auto focused = co_await m_accessibility.focusedElement();
        if (focused.hasValue() && (co_await m_accessibility.value(*focused.value)).hasValue())
            target.field = *focused.value;
    }
    co_return target;
}

QCoro::Task<bool> OutputWriter::isFocused(WriteTarget target)
{
    if (target.windowId != 0) {
        const auto app = m_workspace.frontmostApplication();
        if (!app || app->windowId != target.windowId)
            co_return false;
    }
    if (!target.field || !m_accessibility.isTrusted())
        co_return true;
    // Another text field has the focus; an object without text says nothing (see above).
    const auto focused = co_await m_accessibility.focusedElement();
    if (!focused.hasValue() || *focused.value == *target.field)
        co_return true;
    co_return !(co_await m_accessibility.value(*focused.value)).hasValue();
}

QCoro::Task<QString> OutputWriter::writeImage(QByteArray imageBytes, CancellationToken token)
{
    m_clipboard.clear();
    const QImage image = ImageFormats::decode(imageBytes);
    if (image.isNull())
        throw OutputWriterError(OutputWriterError::Case::invalidImageData);
    m_clipboard.setImage(image);
    co_await pasteFromClipboard(token);
    co_return QStringLiteral("图片已复制到剪贴板");
}

// ---- Replacing a known range of the field ----

QCoro::Task<bool> OutputWriter::selectRange(TextRange range)
{
    if (!m_accessibility.isTrusted())
        co_return false;
    const auto focused = co_await m_accessibility.focusedElement();
    if (!focused.hasValue())
        co_return false;
    co_return co_await m_accessibility.setSelectedTextRange(*focused.value, range)
        == AccessibilityError::success;
}

QCoro::Task<> OutputWriter::replaceRange(QString text, TextRange range, CancellationToken token)
{
    if (!m_accessibility.isTrusted())
        throw OutputWriterError(OutputWriterError::Case::permissionDenied);
    if (!m_workspace.frontmostApplication())
        throw OutputWriterError(OutputWriterError::Case::noFrontmostApp);
    if (token.isCancelled())
        throw CancelledError();
    const auto focused = co_await m_accessibility.focusedElement();
    if (focused.hasValue()
        && co_await m_accessibility.setSelectedTextRange(*focused.value, range) == AccessibilityError::success) {
        // The range is selected: from here on the request is being replaced.
        if (co_await m_accessibility.setSelectedText(*focused.value, text) == AccessibilityError::success)
            co_return;
        co_await paste(text, CancellationToken());
        co_return;
    }
    co_await paste(text, token);
}

} // namespace tessaryn
