// Reading an element's name and a field's text, selection and caret, in UTF-16 units.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiProtocol.h"

namespace tessaryn {

using namespace atspi;
using Error = AccessibilityError;

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::title(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const Reply r = co_await property(element, accessibleInterface, QString::fromLatin1("Name"));
    if (!r.ok())
        co_return R::failed(r.error);
    if (r.arguments.first().userType() != QMetaType::QString)
        co_return R::failed(Error::failure);
    co_return R::of(r.arguments.first().toString());
}

QCoro::Task<AccessibilityResult<int>> AtspiAccessibility::nativeCount(AccessibleElement element)
{
    using R = AccessibilityResult<int>;
    const Reply r = co_await property(element, textInterface, QString::fromLatin1("CharacterCount"));
    if (!r.ok())
        co_return R::failed(r.error);
    co_return R::of(qMax(0, r.arguments.first().toInt()));
}

AccessibilityResult<QString> AtspiAccessibility::textOfReply(const AccessibleElement &element,
                                                             const atspi::TextUnits &units, int start, int end,
                                                             const Reply &r)
{
    using R = AccessibilityResult<QString>;
    if (!r.ok())
        return R::failed(r.error);
    if (r.arguments.isEmpty() || r.arguments.first().userType() != QMetaType::QString)
        return R::failed(Error::failure);
    const QString text = r.arguments.first().toString();
    if (units.padsAstral)
        return R::of(atspi::withoutPadding(text));
    // Every read here lies inside the text (its end is the count, or the application's own
    // selection or caret): its length in the application's unit is end - start. The first one
    // that holds a character outside the BMP shows which unit that is.
    if (end > start && !m_fieldUtf16.contains(element)) {
        if (const auto utf16 = atspi::unitsAreUtf16(end - start, text))
            m_fieldUtf16.insert(element, *utf16);
    }
    return R::of(text);
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::nativeText(AccessibleElement element, int start, int end)
{
    const auto units = co_await unitsOf(element.service);
    const Reply r = co_await call(element, textInterface, QString::fromLatin1("GetText"), argsOf(start, end));
    co_return textOfReply(element, units, start, end, r);
}

AccessibilityResult<AtspiAccessibility::NativeRange>
AtspiAccessibility::selectionOfReplies(const std::optional<Reply> &selection, const Reply &caret)
{
    using R = AccessibilityResult<NativeRange>;
    if (selection) {
        if (!selection->ok())
            return R::failed(selection->error);
        if (selection->arguments.size() >= 2) {
            const int a = selection->arguments[0].toInt();
            const int b = selection->arguments[1].toInt();
            if (a >= 0 && b >= 0)
                return R::of({qMin(a, b), qMax(a, b)});
        }
    }
    if (!caret.ok())
        return R::failed(caret.error);
    const int offset = caret.arguments.first().toInt();
    if (offset < 0)
        return R::empty();
    return R::of({offset, offset});
}

QCoro::Task<AccessibilityResult<AtspiAccessibility::NativeRange>>
AtspiAccessibility::nativeSelection(AccessibleElement element)
{
    using R = AccessibilityResult<NativeRange>;
    // The count of selections and the caret together; the first selection when there is one.
    QList<Request> first;
    first << Request{textInterface, QString::fromLatin1("GetNSelections"), {}}
          << propertyRequest(textInterface, QString::fromLatin1("CaretOffset"));
    const QList<Reply> replies = co_await callAll(element, first);
    const Reply n = replies[0];
    if (!n.ok())
        co_return R::failed(n.error);
    std::optional<Reply> selection;
    if (!n.arguments.isEmpty() && n.arguments.first().toInt() > 0)
        selection = co_await call(element, textInterface, QString::fromLatin1("GetSelection"), argsOf(0));
    co_return selectionOfReplies(selection, propertyValue(replies[1]));
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::value(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return R::failed(count.error);
    // Always the explicit end: some toolkits answer (0, -1) with nothing.
    const auto text = co_await nativeText(element, 0, *count);
    co_return text;
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::selectedText(AccessibleElement element)
{
    using R = AccessibilityResult<QString>;
    const Reply n = co_await call(element, textInterface, QString::fromLatin1("GetNSelections"));
    if (!n.ok())
        co_return R::failed(n.error);
    if (n.arguments.isEmpty() || n.arguments.first().toInt() <= 0)
        co_return R::of(QString());
    const Reply sel = co_await call(element, textInterface, QString::fromLatin1("GetSelection"), argsOf(0));
    if (!sel.ok())
        co_return R::failed(sel.error);
    if (sel.arguments.size() < 2)
        co_return R::failed(Error::failure);
    const int a = sel.arguments[0].toInt();
    const int b = sel.arguments[1].toInt();
    if (a == b || a < 0 || b < 0)
        co_return R::of(QString());
    const auto text = co_await nativeText(element, qMin(a, b), qMax(a, b));
    co_return text;
}

QCoro::Task<AccessibilityResult<TextRange>> AtspiAccessibility::selectedTextRange(AccessibleElement element)
{
    using R = AccessibilityResult<TextRange>;
    const auto sel = co_await nativeSelection(element);
    if (!sel)
        co_return R::failed(sel.ok() ? Error::noValue : sel.error);
    const auto units = co_await fieldUnits(element);
    if (units.utf16)
        co_return R::of(TextRange{sel->start, sel->end - sel->start});
    const auto prefix = co_await nativeText(element, 0, sel->end);
    if (!prefix)
        co_return R::failed(prefix.error);
    // The prefix itself may have shown that this field counts UTF-16 units.
    const auto unitsNow = co_await fieldUnits(element);
    if (unitsNow.utf16)
        co_return R::of(TextRange{sel->start, sel->end - sel->start});
    const qsizetype start = atspi::utf16FromCodePoints(*prefix, sel->start);
    const qsizetype end = atspi::utf16FromCodePoints(*prefix, sel->end);
    co_return R::of(TextRange{start, end - start});
}

QCoro::Task<Accessibility::TextReads> AtspiAccessibility::valueAndSelection(AccessibleElement element)
{
    using V = AccessibilityResult<QString>;
    using S = AccessibilityResult<TextRange>;
    TextReads reads;
    const atspi::TextUnits units = co_await unitsOf(element.service);
    // First the count, the count of selections and the caret, all at once; then the whole text
    // and the first selection (when there is one), together. The text read once converts the
    // selection's offsets too.
    QList<Request> first;
    first << propertyRequest(textInterface, QString::fromLatin1("CharacterCount"))
          << Request{textInterface, QString::fromLatin1("GetNSelections"), {}}
          << propertyRequest(textInterface, QString::fromLatin1("CaretOffset"));
    const QList<Reply> counts = co_await callAll(element, first);
    const Reply count = propertyValue(counts[0]);
    const Reply n = counts[1];
    const Reply caret = propertyValue(counts[2]);
    const int characters = count.ok() ? qMax(0, count.arguments.first().toInt()) : 0;
    const bool selected = n.ok() && !n.arguments.isEmpty() && n.arguments.first().toInt() > 0;

    QList<Request> second;
    if (count.ok())
        second << Request{textInterface, QString::fromLatin1("GetText"), argsOf(0, characters)};
    if (selected)
        second << Request{textInterface, QString::fromLatin1("GetSelection"), argsOf(0)};
    QList<Reply> texts;
    if (!second.isEmpty())
        texts = co_await callAll(element, second);
    reads.value = count.ok() ? textOfReply(element, units, 0, characters, texts[0]) : V::failed(count.error);

    AccessibilityResult<NativeRange> native = AccessibilityResult<NativeRange>::failed(n.error);
    if (n.ok())
        native = selectionOfReplies(selected ? std::optional<Reply>(texts.last()) : std::nullopt, caret);
    if (!native) {
        reads.selection = S::failed(native.ok() ? Error::noValue : native.error);
        co_return reads;
    }
    const NativeRange sel = *native.value;
    const atspi::TextUnits field = co_await fieldUnits(element);
    if (field.utf16) {
        reads.selection = S::of(TextRange{sel.start, sel.end - sel.start});
        co_return reads;
    }
    // Code points: converted with the text just read (or, where that failed, a prefix).
    std::optional<QString> prefix = reads.value.value;
    if (!prefix) {
        const auto read = co_await nativeText(element, 0, sel.end);
        if (!read) {
            reads.selection = S::failed(read.error);
            co_return reads;
        }
        prefix = *read.value;
        const atspi::TextUnits unitsNow = co_await fieldUnits(element);
        if (unitsNow.utf16) {
            reads.selection = S::of(TextRange{sel.start, sel.end - sel.start});
            co_return reads;
        }
    }
    const qsizetype start = atspi::utf16FromCodePoints(*prefix, sel.start);
    const qsizetype end = atspi::utf16FromCodePoints(*prefix, sel.end);
    reads.selection = S::of(TextRange{start, end - start});
    co_return reads;
}

QCoro::Task<AccessibilityResult<QString>> AtspiAccessibility::stringForRange(AccessibleElement element,
                                                                             TextRange range)
{
    using R = AccessibilityResult<QString>;
    if (range.location < 0 || range.length < 0)
        co_return R::failed(Error::illegalArgument);
    const auto count = co_await nativeCount(element);
    if (!count)
        co_return R::failed(count.error);
    const auto units = co_await fieldUnits(element);
    const int end = int(qMin<qsizetype>(*count, range.end()));
    if (units.utf16 && !units.padsAstral)
    {
        const auto text = co_await nativeText(element, int(qMin<qsizetype>(range.location, end)), end);
        co_return text;
    }
    // Code points (or padded text): a prefix as long in code points as the range's end in
    // UTF-16 units always covers the range.
    const auto prefix = co_await nativeText(element, 0, end);
    if (!prefix)
        co_return R::failed(prefix.error);
    co_return R::of(prefix->mid(range.location, range.length));
}

QCoro::Task<AccessibilityResult<qsizetype>> AtspiAccessibility::numberOfCharacters(AccessibleElement element)
{
    using R = AccessibilityResult<qsizetype>;
    const auto units = co_await fieldUnits(element);
    if (units.utf16 && !units.padsAstral) {
        const auto count = co_await nativeCount(element);
        co_return count ? R::of(*count) : R::failed(count.error);
    }
    const auto text = co_await value(element);
    co_return text ? R::of(text->size()) : R::failed(text.error);
}

} // namespace tessaryn
