#pragma once

// The AT-SPI names, state bits and reply decoding the backend's files share: the connection
// and its calls (AtspiAccessibility.cpp), finding the focused field (AtspiFocus.cpp), the text
// and selection reads (AtspiText.cpp), the geometry (AtspiGeometry.cpp) and the writes
// (AtspiWrites.cpp). Private to the AT-SPI backend.

#include "platform/AccessibilityResult.h"
#include "platform/AccessibleElement.h"
#include "platform/atspi/AtspiMapping.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

namespace tessaryn::atspi {

inline const QString rootPath = QString::fromLatin1("/org/a11y/atspi/accessible/root");
inline const QString registryService = QString::fromLatin1("org.a11y.atspi.Registry");
inline const QString accessibleInterface = QString::fromLatin1("org.a11y.atspi.Accessible");
inline const QString textInterface = QString::fromLatin1("org.a11y.atspi.Text");
inline const QString editableTextInterface = QString::fromLatin1("org.a11y.atspi.EditableText");
inline const QString componentInterface = QString::fromLatin1("org.a11y.atspi.Component");
inline const QString propertiesInterface = QString::fromLatin1("org.freedesktop.DBus.Properties");

// AT-SPI state bits and roles.
constexpr int stateActive = 1;
constexpr int stateDefunct = 6;
constexpr int stateFocused = 12;
constexpr uint roleAlert = 2;
constexpr uint roleDialog = 16;
constexpr uint roleFileChooser = 19;
constexpr uint roleFrame = 23;
constexpr uint roleWindow = 69;
constexpr uint roleApplication = 75;
constexpr uint coordScreen = 0;
constexpr uint coordWindow = 1;
constexpr int maxAncestors = 64;

// Arguments of a D-Bus call (built outside the co_await expression: some compilers mishandle
// initializer lists in coroutines).
template <typename... A>
QVariantList argsOf(const A &...a)
{
    QVariantList list;
    (list.append(QVariant::fromValue(a)), ...);
    return list;
}

inline bool hasState(quint64 states, int bit)
{
    return (states >> bit) & 1u;
}

inline QVariant unwrap(const QVariant &v)
{
    if (v.userType() == qMetaTypeId<QDBusVariant>())
        return v.value<QDBusVariant>().variant();
    return v;
}

inline std::optional<AccessibleElement> toElement(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != u"(so)")
        return std::nullopt;
    QString service;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> service >> path;
    arg.endStructure();
    AccessibleElement e{service, path.path()};
    // AT-SPI names "no object" with the null path.
    if (!e.isValid() || e.path == u"/org/a11y/atspi/null")
        return std::nullopt;
    return e;
}

inline std::optional<QList<AccessibleElement>> toElements(const QVariant &value)
{
    const QVariant v = unwrap(value);
    if (v.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    const QDBusArgument arg = v.value<QDBusArgument>();
    if (arg.currentSignature() != u"a(so)")
        return std::nullopt;
    QList<AccessibleElement> list;
    arg.beginArray();
    while (!arg.atEnd()) {
        QString service;
        QDBusObjectPath path;
        arg.beginStructure();
        arg >> service >> path;
        arg.endStructure();
        if (!service.isEmpty() && !path.path().isEmpty())
            list.append({service, path.path()});
    }
    arg.endArray();
    return list;
}

// Four integers, either as four out arguments or as one (iiii) structure.
inline std::optional<QRect> toRect(const QVariantList &args)
{
    int x = 0, y = 0, w = 0, h = 0;
    if (args.size() == 4) {
        x = args[0].toInt();
        y = args[1].toInt();
        w = args[2].toInt();
        h = args[3].toInt();
    } else if (args.size() == 1 && args[0].userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument arg = args[0].value<QDBusArgument>();
        if (arg.currentSignature() != u"(iiii)")
            return std::nullopt;
        arg.beginStructure();
        arg >> x >> y >> w >> h;
        arg.endStructure();
    } else {
        return std::nullopt;
    }
    return QRect(x, y, w, h);
}

// The answer of an extents call: failed, a rectangle, or nothing when the size is negative
// (the toolkit's way of saying it has no extents).
inline AccessibilityResult<QRectF> rectResult(AccessibilityError error, const QVariantList &arguments)
{
    using R = AccessibilityResult<QRectF>;
    if (error != AccessibilityError::success)
        return R::failed(error);
    const auto rect = toRect(arguments);
    if (!rect)
        return R::failed(AccessibilityError::failure);
    if (rect->width() < 0 || rect->height() < 0)
        return R::empty();
    return R::of(QRectF(*rect));
}

inline qsizetype nativeLength(const QString &text, const atspi::TextUnits &units)
{
    return units.utf16 ? text.size() : text.toUcs4().size();
}

} // namespace tessaryn::atspi
