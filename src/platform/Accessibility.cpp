#include "platform/Accessibility.h"

namespace tessaryn {

QCoro::Task<AccessibilityError> Accessibility::setSelectedTextRange(AccessibleElement, TextRange)
{
    co_return AccessibilityError::notImplemented;
}

QCoro::Task<Accessibility::TextReads> Accessibility::valueAndSelection(AccessibleElement element)
{
    TextReads reads;
    reads.selection = co_await selectedTextRange(element);
    reads.value = co_await value(element);
    co_return reads;
}

void Accessibility::setBlockingDeadline(std::optional<QDeadlineTimer>) {}

} // namespace tessaryn
