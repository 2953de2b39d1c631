#include "RealDesktop.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <X11/Xlib.h>

#include <cstdio>

namespace tessaryn::test {

bool RealDesktop::start()
{
    if (QCoro::waitFor(accessibility.start()))
        return true;
    std::fprintf(stderr, "no accessibility bus\n");
    return false;
}

std::optional<AccessibleElement> RealDesktop::waitForFocusedField(const QString &text, int timeoutMs)
{
    return test::waitForFocusedField(accessibility, text, timeoutMs);
}

std::unique_ptr<AtspiAccessibility> connectedBackend(AtspiTimings timings)
{
    auto a11y = std::make_unique<AtspiAccessibility>(timings);
    if (!QCoro::waitFor(a11y->start()))
        return nullptr;
    return a11y;
}

std::optional<AccessibleElement> waitForFocusedField(AtspiAccessibility &a11y, const QString &text,
                                                     int timeoutMs)
{
    std::optional<AccessibleElement> field;
    (void)QTest::qWaitFor(
        [&] {
            const auto focus = QCoro::waitFor(a11y.focusedElement());
            if (!focus)
                return false;
            const auto value = QCoro::waitFor(a11y.value(*focus));
            if (value && *value == text)
                field = *focus;
            return field.has_value();
        },
        timeoutMs);
    return field;
}

QSize windowSize(quint64 windowId)
{
    X11Display display;
    XWindowAttributes attributes{};
    Status status = 0;
    if (!display || !display.checked([&] { status = XGetWindowAttributes(display.get(), windowId, &attributes); })
        || status == 0)
        return {};
    return QSize(attributes.width, attributes.height);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace tessaryn::test
