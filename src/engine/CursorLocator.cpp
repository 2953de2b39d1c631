#include "engine/CursorLocator.h"

#include "platform/Accessibility.h"

namespace tessaryn {

namespace {

// UTF-16 units of the character that ends before (or starts at) an offset of a short text.
qsizetype lengthBefore(const QString &text, qsizetype at)
{
    if (at <= 0)
        return 0;
    return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
}

qsizetype lengthAfter(const QString &text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// A caret one unit wide at x, over the height of the box.
QRectF caretAt(qreal x, const QRectF &box)
{
    return QRectF(x, box.top(), 1, box.height());
}

} // namespace

CursorLocator::CursorLocator(Accessibility &accessibility)
    : m_accessibility(accessibility)
{
}

QCoro::Task<std::optional<QRectF>> CursorLocator::caretBox(AccessibleElement element, qsizetype offset)
{
    // No toolkit measures an empty range (some complain when asked): the caret is placed
    // beside the characters around it, which are read first. A field without text has none.
    const qsizetype from = qMax<qsizetype>(0, offset - 2);
    const auto around = co_await m_accessibility.stringForRange(element, TextRange{from, offset - from + 2});
    if (!around.hasValue() || around.value->isEmpty())
        co_return std::nullopt;
    const QString text = *around.value;
    const qsizetype at = qMin(offset - from, text.size());

    const auto box = [&](qsizetype location, qsizetype length) -> QCoro::Task<std::optional<QRectF>> {
        const auto bounds = co_await m_accessibility.boundsForRange(element, TextRange{location, length});
        if (!bounds.hasValue() || bounds.value->height() <= 0)
            co_return std::nullopt;
        co_return *bounds.value;
    };

    // Inside a line: at the right edge of the character before the caret, on its line.
    const bool lineStart = at == 0 || text[at - 1] == u'\n';
    if (!lineStart) {
        const qsizetype length = lengthBefore(text, at);
        if (const auto before = co_await box(offset - length, length))
            co_return caretAt(before->right(), *before);
    }
    // At the start of a line: at the left edge of the character after it; on an empty line that
    // is the line break, whose box is the line's.
    if (const qsizetype length = lengthAfter(text, at); length > 0) {
        if (const auto after = co_await box(offset, length))
            co_return caretAt(after->left(), *after);
        co_return std::nullopt;
    }
    // On the empty last line after a final line break there is no character after the caret:
    // the line below the break's, as high as it, at the left edge where the text's first line
    // begins.
    if (at > 0 && text[at - 1] == u'\n') {
        const auto lineBreak = co_await box(offset - 1, 1);
        const auto first = co_await box(0, from == 0 ? lengthAfter(text, 0) : 1);
        if (lineBreak && first)
            co_return QRectF(first->left(), lineBreak->bottom(), 1, lineBreak->height());
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QRectF>> CursorLocator::caretRect()
{
    const auto application = co_await m_accessibility.focusedApplication();
    if (!application.hasValue())
        co_return std::nullopt;
    const auto element = co_await m_accessibility.focusedElementOfApplication(*application.value);
    if (!element.hasValue())
        co_return std::nullopt;

    const auto elementFrame = [&]() -> QCoro::Task<std::optional<QRectF>> {
        // The frame is returned even when it is empty.
        const auto frame = co_await m_accessibility.frame(*element.value);
        co_return frame.hasValue() ? frame.value : std::nullopt;
    };

    const auto range = co_await m_accessibility.selectedTextRange(*element.value);
    if (!range.hasValue())
        co_return co_await elementFrame();
    if (range->length == 0) {
        if (const auto caret = co_await caretBox(*element.value, range->location))
            co_return caret;
        co_return co_await elementFrame();
    }
    const auto bounds = co_await m_accessibility.boundsForRange(*element.value, *range.value);
    if (!bounds.hasValue())
        co_return co_await elementFrame();
    const QRectF rect = *bounds.value;
    if (rect.width() > 0 && rect.height() > 0)
        co_return rect;
    co_return co_await elementFrame();
}

} // namespace tessaryn
