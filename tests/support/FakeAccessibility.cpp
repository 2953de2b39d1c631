#include "support/FakeAccessibility.h"

#include <QCoroTimer>
#include <QThread>
#include <QTimer>

namespace tessaryn::test {

namespace {
using Error = AccessibilityError;
}

FakeAccessibility::FakeAccessibility(QObject *parent) : Accessibility(parent) {}

AccessibleElement FakeAccessibility::add(const QString &service, const QString &path, FakeElement element)
{
    AccessibleElement handle{service, path};
    m_elements.insert(handle, std::move(element));
    return handle;
}

FakeElement &FakeAccessibility::element(const AccessibleElement &handle)
{
    return m_elements[handle];
}

AccessibleElement FakeAccessibility::addFocusedTextField(const QString &text,
                                                         std::optional<TextRange> selection,
                                                         const QString &windowTitle, qint64 pid)
{
    const QString service = QStringLiteral(":1.%1").arg(pid);
    const auto app = add(service, QStringLiteral("/org/a11y/atspi/accessible/root"), {});
    FakeElement window;
    window.title = windowTitle;
    window.frame = QRectF(100, 100, 600, 400);
    window.application = app;
    const auto windowHandle = add(service, QStringLiteral("/window"), window);
    element(windowHandle).window = windowHandle;
    element(app).window = windowHandle;
    FakeElement field;
    field.value = text;
    field.selection = selection ? selection : TextRange{text.size(), 0};
    field.frame = QRectF(120, 140, 400, 24);
    field.application = app;
    field.window = windowHandle;
    const auto fieldHandle = add(service, QStringLiteral("/field"), field);
    m_focus = fieldHandle;
    m_focusedApp = app;
    m_pids.insert(pid, app);
    return fieldHandle;
}

int FakeAccessibility::callCount(const QString &read) const
{
    int n = 0;
    for (const auto &c : m_calls)
        n += c.read == read ? 1 : 0;
    return n;
}

QCoro::Task<AccessibilityError> FakeAccessibility::enter(QString read, AccessibleElement handle,
                                                         bool needsElement)
{
    m_calls.append({read, handle.path});
    if (m_blockingDeadline) {
        if (m_blockingDeadline->hasExpired())
            co_return Error::cannotComplete;
        QThread::msleep(ulong(m_delayMs));
    } else if (m_delayMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(m_delayMs);
        co_await timer;
    }
    if (!m_trusted)
        co_return Error::apiDisabled;
    if (!needsElement)
        co_return m_globalErrors.value(read, Error::success);
    const auto it = m_elements.constFind(handle);
    if (it == m_elements.constEnd())
        co_return Error::invalidUIElement;
    co_return it->errors.value(read, Error::success);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> FakeAccessibility::focusedElement()
{
    using R = AccessibilityResult<AccessibleElement>;
    if (const auto e = co_await enter(QStringLiteral("focusedElement"), {}, false); e != Error::success)
        co_return R::failed(e);
    co_return m_focus ? R::of(*m_focus) : R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> FakeAccessibility::focusedApplication()
{
    using R = AccessibilityResult<AccessibleElement>;
    if (const auto e = co_await enter(QStringLiteral("focusedApplication"), {}, false); e != Error::success)
        co_return R::failed(e);
    co_return m_focusedApp ? R::of(*m_focusedApp) : R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> FakeAccessibility::applicationForProcess(qint64 pid)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (const auto e = co_await enter(QStringLiteral("applicationForProcess"), {}, false); e != Error::success)
        co_return R::failed(e);
    const auto it = m_pids.constFind(pid);
    co_return it != m_pids.constEnd() ? R::of(*it) : R::failed(Error::invalidUIElement);
}

QCoro::Task<AccessibilityResult<AccessibleElement>>
FakeAccessibility::focusedElementOfApplication(AccessibleElement application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (const auto e = co_await enter(QStringLiteral("focusedElementOfApplication"), application, true);
        e != Error::success)
        co_return R::failed(e);
    if (m_focus && m_elements.value(*m_focus).application == application)
        co_return R::of(*m_focus);
    co_return R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> FakeAccessibility::focusedWindow(AccessibleElement application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (const auto e = co_await enter(QStringLiteral("focusedWindow"), application, true); e != Error::success)
        co_return R::failed(e);
    const auto window = m_elements.value(application).window;
    co_return window.isValid() ? R::of(window) : R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<QString>> FakeAccessibility::title(AccessibleElement handle)
{
    using R = AccessibilityResult<QString>;
    if (const auto e = co_await enter(QStringLiteral("title"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &t = m_elements[handle].title;
    co_return t ? R::of(*t) : R::empty();
}

QCoro::Task<AccessibilityResult<QString>> FakeAccessibility::value(AccessibleElement handle)
{
    using R = AccessibilityResult<QString>;
    if (const auto e = co_await enter(QStringLiteral("value"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &v = m_elements[handle].value;
    co_return v ? R::of(*v) : R::failed(Error::attributeUnsupported);
}

QCoro::Task<AccessibilityResult<QString>> FakeAccessibility::selectedText(AccessibleElement handle)
{
    using R = AccessibilityResult<QString>;
    if (const auto e = co_await enter(QStringLiteral("selectedText"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &el = m_elements[handle];
    if (!el.value)
        co_return R::failed(Error::attributeUnsupported);
    // As the accessibility bus answers: a bare caret, or no selection at all, selects "".
    if (!el.selection || el.selection->length == 0)
        co_return R::of(QString());
    co_return R::of(el.value->mid(el.selection->location, el.selection->length));
}

QCoro::Task<AccessibilityResult<TextRange>> FakeAccessibility::selectedTextRange(AccessibleElement handle)
{
    using R = AccessibilityResult<TextRange>;
    if (const auto e = co_await enter(QStringLiteral("selectedTextRange"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &el = m_elements[handle];
    if (!el.value)
        co_return R::failed(Error::attributeUnsupported);
    co_return el.selection ? R::of(*el.selection) : R::empty();
}

QCoro::Task<AccessibilityResult<QString>> FakeAccessibility::stringForRange(AccessibleElement handle,
                                                                            TextRange range)
{
    using R = AccessibilityResult<QString>;
    if (const auto e = co_await enter(QStringLiteral("stringForRange"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &el = m_elements[handle];
    if (!el.value)
        co_return R::failed(Error::parameterizedAttributeUnsupported);
    if (range.location < 0 || range.length < 0 || range.location > el.value->size())
        co_return R::failed(Error::illegalArgument);
    co_return R::of(el.value->mid(range.location, range.length));
}

QCoro::Task<AccessibilityResult<qsizetype>> FakeAccessibility::numberOfCharacters(AccessibleElement handle)
{
    using R = AccessibilityResult<qsizetype>;
    if (const auto e = co_await enter(QStringLiteral("numberOfCharacters"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &el = m_elements[handle];
    co_return el.value ? R::of(el.value->size()) : R::failed(Error::attributeUnsupported);
}

QCoro::Task<AccessibilityResult<QRectF>> FakeAccessibility::boundsForRange(AccessibleElement handle,
                                                                           TextRange range)
{
    using R = AccessibilityResult<QRectF>;
    if (const auto e = co_await enter(QStringLiteral("boundsForRange"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &el = m_elements[handle];
    if (!el.value)
        co_return R::failed(Error::parameterizedAttributeUnsupported);
    if (el.rangeBounds)
        co_return R::of(*el.rangeBounds);
    if (!el.frame)
        co_return R::empty();
    // Lines one frame height apart; a line break is as wide as nothing.
    const QString &text = *el.value;
    const qsizetype lineStart = range.location > 0 ? text.lastIndexOf(u'\n', range.location - 1) + 1 : 0;
    const qsizetype line = text.left(range.location).count(u'\n');
    const qsizetype end = qMin<qsizetype>(range.end(), text.size());
    const qsizetype breakAt = text.indexOf(u'\n', range.location);
    const qsizetype visible = (breakAt >= 0 && breakAt < end ? breakAt : qMax(end, range.location)) - range.location;
    co_return R::of(QRectF(el.frame->x() + (range.location - lineStart) * el.charWidth,
                           el.frame->y() + line * el.frame->height(), visible * el.charWidth, el.frame->height()));
}

QCoro::Task<AccessibilityResult<QRectF>> FakeAccessibility::frame(AccessibleElement handle)
{
    using R = AccessibilityResult<QRectF>;
    if (const auto e = co_await enter(QStringLiteral("frame"), handle, true); e != Error::success)
        co_return R::failed(e);
    const auto &f = m_elements[handle].frame;
    co_return f ? R::of(*f) : R::empty();
}

QCoro::Task<AccessibilityError> FakeAccessibility::setSelectedText(AccessibleElement handle, QString text)
{
    if (const auto e = co_await enter(QStringLiteral("setSelectedText"), handle, true); e != Error::success)
        co_return e;
    auto &el = m_elements[handle];
    if (!el.value || !el.editable)
        co_return Error::attributeUnsupported;
    if (el.ignoresWrites)
        co_return Error::success;
    const TextRange sel = el.selection.value_or(TextRange{el.value->size(), 0});
    QString taken = el.normalizesInput ? el.normalizesInput(text) : text;
    if (el.maxLength)
        taken.truncate(qMax<qsizetype>(0, *el.maxLength - (el.value->size() - sel.length)));
    el.value->replace(sel.location, sel.length, taken);
    el.selection = TextRange{sel.location + taken.size(), 0};
    co_return Error::success;
}

QCoro::Task<AccessibilityError> FakeAccessibility::setSelectedTextRange(AccessibleElement handle,
                                                                      TextRange range)
{
    if (const auto e = co_await enter(QStringLiteral("setSelectedTextRange"), handle, true); e != Error::success)
        co_return e;
    auto &el = m_elements[handle];
    if (!el.value)
        co_return Error::attributeUnsupported;
    if (range.location < 0 || range.length < 0 || range.end() > el.value->size())
        co_return Error::illegalArgument;
    el.selection = range;
    co_return Error::success;
}

} // namespace tessaryn::test
