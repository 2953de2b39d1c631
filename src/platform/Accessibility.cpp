#include "platform/Accessibility.h"

namespace tessaryn {

QCoro::Task<AccessibilityError> Accessibility::setSelectedTextRange(AccessibleElement, TextRange)
{
    co_return AccessibilityError::notImplemented;
}

void Accessibility::setBlockingDeadline(std::optional<QDeadlineTimer>) {}

} // namespace tessaryn
