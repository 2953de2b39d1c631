// Writing text and setting the selection or the caret.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiProtocol.h"

namespace tessaryn {

using namespace atspi;
using Error = AccessibilityError;

QCoro::Task<AccessibilityError> AtspiAccessibility::setSelectedText(AccessibleElement element, QString text)
{
    const auto units = co_await fieldUnits(element);
    const auto sel = co_await nativeSelection(element);
    if (!sel.ok())
        co_return sel.error;
    NativeRange range;
    if (sel.value) {
        range = *sel.value;
    } else {
        // Neither a selection nor a caret: the text goes at the end.
        const auto before = co_await value(element);
        if (!before)
            co_return before.ok() ? Error::noValue : before.error;
        const int count = int(nativeLength(*before, units));
        range = NativeRange{count, count};
    }

    if (range.end > range.start) {
        const Reply del = co_await call(element, editableTextInterface, QString::fromLatin1("DeleteText"),
                                        argsOf(range.start, range.end));
        if (!del.ok())
            co_return del.error;
        if (del.arguments.isEmpty() || !del.arguments.first().toBool())
            co_return Error::failure;
    }
    if (!text.isEmpty()) {
        const int length = int(units.insertLengthUtf16 ? text.size() : text.toUtf8().size());
        const Reply ins = co_await call(element, editableTextInterface, QString::fromLatin1("InsertText"),
                                        argsOf(range.start, text, length));
        if (!ins.ok())
            co_return ins.error == Error::success ? Error::failure : ins.error;
        if (ins.arguments.isEmpty() || !ins.arguments.first().toBool())
            co_return Error::failure;
    }

    co_return Error::success;
}

QCoro::Task<AccessibilityError> AtspiAccessibility::setSelectedTextRange(AccessibleElement element, TextRange range)
{
    if (range.location < 0 || range.length < 0)
        co_return Error::illegalArgument;
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return count.ok() ? Error::noValue : count.error;
    const auto units = co_await fieldUnits(element);
    int start = int(range.location);
    int end = int(range.end());
    if (!units.utf16) {
        // A prefix as long in code points as the range's end in UTF-16 units always covers
        // the range.
        const auto prefix = co_await nativeText(element, 0, qMin(*count, end));
        if (!prefix)
            co_return prefix.ok() ? Error::noValue : prefix.error;
        const auto unitsNow = co_await fieldUnits(element);
        if (!unitsNow.utf16) {
            start = int(atspi::codePointsFromUtf16(*prefix, range.location));
            end = int(atspi::codePointsFromUtf16(*prefix, range.end()));
        }
    }
    start = qMin(start, *count);
    end = qMin(end, *count);

    const Reply n = co_await call(element, textInterface, QString::fromLatin1("GetNSelections"));
    if (!n.ok())
        co_return n.error;
    const bool hasSelection = !n.arguments.isEmpty() && n.arguments.first().toInt() > 0;
    Reply set;
    if (start == end) {
        if (hasSelection)
            co_await call(element, textInterface, QString::fromLatin1("RemoveSelection"), argsOf(0));
        set = co_await call(element, textInterface, QString::fromLatin1("SetCaretOffset"), argsOf(start));
    } else if (hasSelection) {
        set = co_await call(element, textInterface, QString::fromLatin1("SetSelection"), argsOf(0, start, end));
    } else {
        set = co_await call(element, textInterface, QString::fromLatin1("AddSelection"), argsOf(start, end));
    }
    if (!set.ok())
        co_return set.error;
    if (set.arguments.isEmpty() || !set.arguments.first().toBool())
        co_return Error::failure;

    // As with writing text, only a selection that reads back counts.
    const auto now = co_await nativeSelection(element);
    if (!now)
        co_return now.ok() ? Error::noValue : now.error;
    if (now->start != start || now->end != end)
        co_return Error::cannotComplete;
    co_return Error::success;
}

} // namespace tessaryn
