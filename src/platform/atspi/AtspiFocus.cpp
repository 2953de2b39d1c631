// Finding the focused element, its text object, its application and its window.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiProtocol.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <QCoroTimer>

#include <deque>

namespace tessaryn {

using namespace atspi;
using Error = AccessibilityError;

QCoro::Task<bool> AtspiAccessibility::isFocused(AccessibleElement element)
{
    const auto st = co_await states(element);
    if (!st || !hasState(*st, stateFocused) || hasState(*st, stateDefunct))
        co_return false;
    if (m_activeProcess) {
        // Some toolkits keep FOCUSED on the field of a window that is no longer active.
        const auto active = m_activeProcess();
        if (active) {
            const auto pid = co_await processOf(element.service);
            if (pid && *pid != *active)
                co_return false;
        }
    }
    co_return true;
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::activeApplication()
{
    // (Loops in these coroutines copy their elements and keep co_await out of conditions:
    // GCC 12 miscompiles references held across a suspension there.)
    const AccessibleElement desktop{registryService, rootPath};
    const QList<AccessibleElement> apps = (co_await children(desktop)).value_or(QList<AccessibleElement>());
    const std::optional<qint64> active = m_activeProcess ? m_activeProcess() : std::nullopt;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AccessibleElement app = apps[i];
        if (active) {
            const std::optional<qint64> pid = co_await processOf(app.service);
            if (pid == active)
                co_return app;
            continue;
        }
        const QList<AccessibleElement> windows = (co_await children(app)).value_or(QList<AccessibleElement>());
        for (qsizetype j = 0; j < windows.size(); ++j) {
            const AccessibleElement window = windows[j];
            const std::optional<quint64> st = co_await states(window);
            if (st && hasState(*st, stateActive))
                co_return app;
        }
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::searchFocus(AccessibleElement application)
{
    QElapsedTimer clock;
    clock.start();
    const QList<AccessibleElement> windows =
        (co_await children(application)).value_or(QList<AccessibleElement>());
    // The active window first; the others after it.
    std::deque<AccessibleElement> queue;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const AccessibleElement w = windows[i];
        const std::optional<quint64> st = co_await states(w);
        if (st && hasState(*st, stateActive))
            queue.push_front(w);
        else
            queue.push_back(w);
    }
    co_return co_await searchBelow(std::move(queue), false, clock);
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::searchBelow(std::deque<AccessibleElement> queue,
                                                                             bool needsText, QElapsedTimer clock)
{
    std::optional<AccessibleElement> caretHolder;
    int visited = 0;
    while (!queue.empty() && visited < m_timings.searchNodeLimit && clock.elapsed() < m_timings.searchTimeMs) {
        const AccessibleElement node = queue.front();
        queue.pop_front();
        ++visited;
        const std::optional<quint64> st = co_await states(node);
        if (!st || hasState(*st, stateDefunct))
            continue;
        if (!needsText && hasState(*st, stateFocused))
            co_return node;
        if (needsText) {
            const bool text = co_await holdsCaret(node);
            if (text && hasState(*st, stateFocused))
                co_return node;
            if (text && !caretHolder)
                caretHolder = node;
        }
        const QList<AccessibleElement> kids = (co_await children(node)).value_or(QList<AccessibleElement>());
        for (qsizetype i = 0; i < kids.size() && qsizetype(queue.size()) + visited < m_timings.searchNodeLimit; ++i)
            queue.push_back(kids[i]);
    }
    co_return caretHolder;
}

QCoro::Task<bool> AtspiAccessibility::hasText(AccessibleElement element)
{
    if (const auto it = m_hasText.constFind(element); it != m_hasText.constEnd())
        co_return *it;
    const Reply r = co_await call(element, accessibleInterface, QString::fromLatin1("GetInterfaces"));
    if (!r.ok() || r.arguments.isEmpty())
        co_return false; // not cached: the next call asks again
    const bool text = r.arguments.first().toStringList().contains(textInterface);
    m_hasText.insert(element, text);
    co_return text;
}

QCoro::Task<bool> AtspiAccessibility::holdsCaret(AccessibleElement element)
{
    const bool text = co_await hasText(element);
    if (!text)
        co_return false;
    // The caret and the count, asked together.
    QList<Request> reads;
    reads << propertyRequest(textInterface, QString::fromLatin1("CaretOffset"))
          << propertyRequest(textInterface, QString::fromLatin1("CharacterCount"));
    const QList<Reply> replies = co_await callAll(element, reads);
    const Reply caret = propertyValue(replies[0]);
    const Reply count = propertyValue(replies[1]);
    if (!caret.ok() || !count.ok())
        co_return false;
    const int offset = caret.arguments.first().toInt();
    co_return offset >= 0 && offset <= qMax(0, count.arguments.first().toInt());
}

QCoro::Task<std::optional<AccessibleElement>> AtspiAccessibility::textTarget(AccessibleElement focused)
{
    const bool direct = co_await holdsCaret(focused);
    if (direct)
        co_return focused;
    // The text found below this object last time, while it still holds the caret.
    if (const auto known = m_textBelow.constFind(focused); known != m_textBelow.constEnd()) {
        const AccessibleElement below = *known;
        const bool still = co_await holdsCaret(below);
        if (still)
            co_return below;
        m_textBelow.remove(focused);
    }
    // Some applications (LibreOffice) report focus on a container and keep the text in a
    // focused descendant (a paragraph): look below, breadth first, with the search's bounds.
    QElapsedTimer clock;
    clock.start();
    std::deque<AccessibleElement> queue;
    const QList<AccessibleElement> first = (co_await children(focused)).value_or(QList<AccessibleElement>());
    for (qsizetype i = 0; i < first.size(); ++i)
        queue.push_back(first[i]);
    const auto found = co_await searchBelow(std::move(queue), true, clock);
    if (found)
        m_textBelow.insert(focused, *found);
    co_return found;
}

QCoro::Task<AtspiAccessibility::FocusFound> AtspiAccessibility::findFocus(std::optional<AccessibleElement> application)
{
    FocusFound result;
    // The object of the last focus event, when it still has focus.
    if (m_lastFocus && (!application || m_lastFocus->service == application->service)) {
        const AccessibleElement last = *m_lastFocus;
        const bool focused = co_await isFocused(last);
        if (focused) {
            result.focused = last;
            result.text = co_await textTarget(last);
            if (result.text)
                co_return result;
        }
    }
    // Else the application's focused object, searched for.
    std::optional<AccessibleElement> app = application;
    if (!app)
        app = co_await activeApplication();
    if (!app)
        co_return result;
    const auto found = co_await searchFocus(*app);
    if (!found)
        co_return result;
    result.focused = *found;
    result.text = co_await textTarget(*found);
    if (result.text)
        m_lastFocus = *found;
    co_return result;
}

QCoro::Task<AccessibilityResult<AccessibleElement>>
AtspiAccessibility::resolveFocus(std::optional<AccessibleElement> application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    // No focus event since the text object was found, and the application is still the one
    // in question: focus has not gone elsewhere, even where the application (Firefox while a
    // grab holds the keyboard) reports no focus for a moment. The text object is the field
    // while it lives.
    if (m_lastText && m_lastFocus && m_lastFocus == m_focusOfLastText) {
        const bool same = co_await wasJustInText(application);
        const AccessibleElement last = *m_lastText;
        const bool focusedNow = same && co_await isFocused(*m_lastFocus);
        if (same && !focusedNow) {
            const std::optional<quint64> st = co_await states(last);
            const bool live = st && !hasState(*st, stateDefunct) && co_await hasText(last);
            if (live)
                co_return R::of(last);
        }
    }
    FocusFound found = co_await findFocus(application);
    if (!found.text) {
        // While a key grab holds the keyboard (a hotkey press), or while they rebuild their
        // tree, some applications (Firefox) report no focus, or focus on an object without
        // text, for a moment: when the last text object found belongs to the application in
        // question (the user was just typing there), look once more before giving up.
        const bool retry = co_await wasJustInText(application);
        if (retry && !found.focused) {
            // Nothing at all has focus there (Firefox while a grab holds the keyboard: its
            // field has no caret meanwhile either): the text object found last is still the
            // field while it lives.
            const AccessibleElement last = *m_lastText;
            const std::optional<quint64> st = co_await states(last);
            const bool live = st && !hasState(*st, stateDefunct) && co_await hasText(last);
            if (live)
                co_return R::of(last);
        }
        if (retry) {
            co_await pauseBeforeRetry();
            found = co_await findFocus(application);
        }
    }
    if (found.text) {
        m_lastText = found.text;
        m_focusOfLastText = m_lastFocus;
        co_return R::of(*found.text);
    }
    // A focused object without text (a button) is still the focused element.
    if (found.focused)
        co_return R::of(*found.focused);
    co_return R::failed(Error::noValue);
}

QCoro::Task<bool> AtspiAccessibility::wasJustInText(std::optional<AccessibleElement> application)
{
    if (!m_lastText)
        co_return false;
    if (application)
        co_return application->service == m_lastText->service;
    if (!m_activeProcess)
        co_return true;
    const std::optional<qint64> active = m_activeProcess();
    const std::optional<qint64> pid = co_await processOf(m_lastText->service);
    co_return active && pid && *active == *pid;
}

QCoro::Task<> AtspiAccessibility::pauseBeforeRetry()
{
    int ms = m_timings.focusRetryMs;
    if (m_blockingDeadline) {
        // Blocking mode runs no event loop: the thread sleeps, within the deadline.
        ms = int(qMin<qint64>(ms, m_blockingDeadline->remainingTime()));
        if (ms > 0)
            QThread::msleep(ulong(ms));
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedElement()
{
    co_return co_await resolveFocus(std::nullopt);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedApplication()
{
    using R = AccessibilityResult<AccessibleElement>;
    const auto focus = co_await focusedElement();
    if (focus)
        co_return R::of(applicationOf(*focus));
    if (focus.error == Error::apiDisabled)
        co_return R::failed(focus.error);
    const auto app = co_await activeApplication();
    co_return app ? R::of(*app) : R::failed(Error::noValue);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::applicationForProcess(qint64 pid)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    const AccessibleElement desktop{registryService, rootPath};
    const auto found = co_await children(desktop);
    if (!found)
        co_return R::failed(Error::cannotComplete);
    const QList<AccessibleElement> apps = *found;
    for (qsizetype i = 0; i < apps.size(); ++i) {
        const AccessibleElement app = apps[i];
        const std::optional<qint64> appPid = co_await processOf(app.service);
        if (appPid == pid)
            co_return R::of(app);
    }
    co_return R::failed(Error::invalidUIElement);
}

QCoro::Task<AccessibilityResult<AccessibleElement>>
AtspiAccessibility::focusedElementOfApplication(AccessibleElement application)
{
    co_return co_await resolveFocus(application);
}

QCoro::Task<AccessibilityResult<AccessibleElement>> AtspiAccessibility::focusedWindow(AccessibleElement application)
{
    using R = AccessibilityResult<AccessibleElement>;
    if (!m_connected)
        co_return R::failed(Error::apiDisabled);
    const AccessibleElement root = applicationOf(application);
    if (m_lastFocus && m_lastFocus->service == application.service) {
        // The nearest frame, window or dialog above the focused element; a toolkit whose
        // top-levels have another role (Qt Widgets: filler) gives the top-most node instead.
        // A field stays in its window: the walk up is made once per focused element.
        if (const auto known = m_windowOf.constFind(*m_lastFocus); known != m_windowOf.constEnd())
            co_return R::of(*known);
        const AccessibleElement focus = *m_lastFocus;
        AccessibleElement node = focus;
        std::optional<AccessibleElement> topmost;
        for (int depth = 0; depth < maxAncestors; ++depth) {
            const auto r = co_await role(node);
            if (!r)
                break;
            if (*r == roleFrame || *r == roleWindow || *r == roleDialog || *r == roleAlert
                || *r == roleFileChooser) {
                m_windowOf.insert(focus, node);
                co_return R::of(node);
            }
            if (*r == roleApplication)
                break;
            const auto up = co_await parent(node);
            if (!up || up->service != node.service)
                break;
            if (*up == root) {
                topmost = node;
                break;
            }
            node = *up;
        }
        if (topmost) {
            m_windowOf.insert(focus, *topmost);
            co_return R::of(*topmost);
        }
    }
    const auto found = co_await children(root);
    if (!found)
        co_return R::failed(Error::cannotComplete);
    const QList<AccessibleElement> windows = *found;
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const AccessibleElement w = windows[i];
        const std::optional<quint64> st = co_await states(w);
        if (st && hasState(*st, stateActive))
            co_return R::of(w);
    }
    co_return R::failed(Error::noValue);
}

} // namespace tessaryn
