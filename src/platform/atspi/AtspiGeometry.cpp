// Where a range of text and an element lie on the screen.
#include "platform/atspi/AtspiAccessibility.h"
#include "platform/atspi/AtspiProtocol.h"

namespace tessaryn {

using namespace atspi;
using Error = AccessibilityError;

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::boundsForRange(AccessibleElement element,
                                                                            TextRange range)
{
    using R = AccessibilityResult<QRectF>;
    if (range.location < 0 || range.length < 0)
        co_return R::failed(Error::illegalArgument);
    // No toolkit measures an empty range (GTK answers zeros and logs a failed assertion for
    // every such question): nothing is asked.
    if (range.length == 0)
        co_return R::empty();
    const auto units = co_await fieldUnits(element);
    int start = int(range.location);
    int end = int(range.end());
    if (!units.utf16) {
        const auto count = co_await nativeCount(element);
        if (!count)
            co_return R::failed(count.error);
        const auto prefix = co_await nativeText(element, 0, qMin(*count, end));
        if (!prefix)
            co_return R::failed(prefix.error);
        const auto unitsNow = co_await fieldUnits(element);
        if (!unitsNow.utf16) {
            start = int(atspi::codePointsFromUtf16(*prefix, range.location));
            end = int(atspi::codePointsFromUtf16(*prefix, range.end()));
        }
    }
    const QString characterExtents = QString::fromLatin1("GetCharacterExtents");
    // One character: its own box (Qt's range extents of one character are wider than it, and
    // Gecko has none for the first one). A line break's box is as wide as nothing, as high as
    // its line.
    if (end - start == 1)
        co_return co_await extents(element, textInterface, characterExtents, argsOf(start));
    const auto whole = co_await extents(element, textInterface, QString::fromLatin1("GetRangeExtents"), argsOf(start, end));
    if ((whole.hasValue() && !whole.value->isEmpty()) || whole.error == Error::cannotComplete
        || whole.error == Error::invalidUIElement)
        co_return whole;
    // Toolkits without range extents (GTK 4) still give a character's: the range's first
    // character joined with its last.
    const auto firstChar = co_await extents(element, textInterface, characterExtents, argsOf(start));
    if (!firstChar.hasValue())
        co_return whole.ok() ? whole : firstChar;
    const auto lastChar = co_await extents(element, textInterface, characterExtents, argsOf(end - 1));
    if (lastChar.hasValue())
        co_return R::of(firstChar.value->united(*lastChar.value));
    co_return firstChar;
}

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::frame(AccessibleElement element)
{
    co_return co_await extents(element, componentInterface, QString::fromLatin1("GetExtents"), {});
}

QCoro::Task<bool> AtspiAccessibility::windowCoordinatesOnly(QString service)
{
    if (const auto it = m_windowCoordinatesOnly.constFind(service); it != m_windowCoordinatesOnly.constEnd())
        co_return *it;
    const AccessibleElement root{service, rootPath};
    const QString application = QString::fromLatin1("org.a11y.atspi.Application");
    const Reply name = co_await property(root, application, QString::fromLatin1("ToolkitName"));
    if (!name.ok())
        co_return false;
    bool windowOnly = false;
    if (name.arguments.first().toString().compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0) {
        const Reply version = co_await property(root, application, QString::fromLatin1("Version"));
        if (!version.ok())
            co_return false;
        windowOnly = version.arguments.first().toString().startsWith(QLatin1String("4."));
    }
    m_windowCoordinatesOnly.insert(service, windowOnly);
    co_return windowOnly;
}

QCoro::Task<std::optional<QPoint>> AtspiAccessibility::windowOrigin(QString service)
{
    if (!m_activeWindowOrigin)
        co_return std::nullopt;
    // Only the active window's origin is known: the element must belong to its process.
    if (m_activeProcess) {
        const auto active = m_activeProcess();
        const std::optional<qint64> pid = co_await processOf(service);
        if (!active || !pid || *pid != *active)
            co_return std::nullopt;
    }
    co_return m_activeWindowOrigin();
}

QCoro::Task<bool> AtspiAccessibility::placesByOuterFrame(QString service)
{
    if (const auto it = m_placesByOuterFrame.constFind(service); it != m_placesByOuterFrame.constEnd())
        co_return *it;
    const AccessibleElement root{service, rootPath};
    const Reply name = co_await property(root, accessibleInterface, QString::fromLatin1("Name"));
    if (!name.ok())
        co_return false;
    const QString program = name.arguments.first().toString().toLower();
    const bool outer = program.contains(u"soffice") || program.contains(u"libreoffice");
    m_placesByOuterFrame.insert(service, outer);
    co_return outer;
}

QCoro::Task<QPoint> AtspiAccessibility::frameShift(AccessibleElement element)
{
    // LibreOffice counts its screen coordinates from its window's outer frame (the window
    // manager's title bar and border included) as if that were where its contents begin: they
    // lie higher (and further left) than the text by the frame's own size. Its window object
    // reports that outer corner; the window system knows where the contents begin.
    const bool outer = co_await placesByOuterFrame(element.service);
    if (!outer)
        co_return QPoint();
    const std::optional<QPoint> origin = co_await windowOrigin(element.service);
    if (!origin)
        co_return QPoint();
    const AccessibleElement application = applicationOf(element);
    const auto window = co_await focusedWindow(application);
    if (!window)
        co_return QPoint();
    QVariantList screen;
    screen.append(QVariant::fromValue(coordScreen));
    const Reply r = co_await call(*window.value, componentInterface, QString::fromLatin1("GetExtents"), screen);
    const auto corner = rectResult(r.error, r.arguments);
    if (!corner.hasValue())
        co_return QPoint();
    const QPoint shift = *origin - corner.value->topLeft().toPoint();
    // A window manager's frame is a few pixels wide and a title bar high, never more.
    if (shift.x() < 0 || shift.y() < 0 || shift.x() > 64 || shift.y() > 128)
        co_return QPoint();
    co_return shift;
}

QCoro::Task<AccessibilityResult<QRectF>> AtspiAccessibility::extents(AccessibleElement element, QString interface,
                                                                     QString method, QVariantList arguments)
{
    using R = AccessibilityResult<QRectF>;
    const bool windowOnly = co_await windowCoordinatesOnly(element.service);
    if (!windowOnly) {
        QVariantList screen = arguments;
        screen.append(QVariant::fromValue(coordScreen));
        const Reply r = co_await call(element, interface, method, screen);
        if (r.ok() || r.error == Error::cannotComplete || r.error == Error::invalidUIElement) {
            const auto rect = rectResult(r.error, r.arguments);
            if (!rect.hasValue())
                co_return rect;
            const QPoint shift = co_await frameShift(element);
            co_return R::of(rect.value->translated(shift));
        }
    }
    // Screen coordinates refused (or not to be trusted): window coordinates, placed with the
    // window's origin on the screen.
    QVariantList window = arguments;
    window.append(QVariant::fromValue(coordWindow));
    const Reply r = co_await call(element, interface, method, window);
    const auto rect = rectResult(r.error, r.arguments);
    if (!rect.hasValue())
        co_return rect;
    const std::optional<QPoint> origin = co_await windowOrigin(element.service);
    if (!origin)
        co_return R::failed(Error::cannotComplete);
    co_return R::of(rect.value->translated(*origin));
}

} // namespace tessaryn
