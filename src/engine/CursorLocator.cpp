#include "engine/CursorLocator.h"

#include "platform/Accessibility.h"

namespace tessaryn {

CursorLocator::CursorLocator(Accessibility &accessibility)
    : m_accessibility(accessibility)
{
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
    const auto bounds = co_await m_accessibility.boundsForRange(*element.value, *range.value);
    if (!bounds.hasValue())
        co_return co_await elementFrame();
    const QRectF rect = *bounds.value;
    if (rect.width() > 0 && rect.height() > 0)
        co_return rect;
    co_return co_await elementFrame();
}

} // namespace tessaryn
