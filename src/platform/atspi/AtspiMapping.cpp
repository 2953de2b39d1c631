#include "platform/atspi/AtspiMapping.h"

#include <QList>

namespace tessaryn::atspi {

TextUnits unitsForToolkit(const QString &toolkitName)
{
    const QString name = toolkitName.toLower();
    TextUnits units;
    units.padsAstral = name.contains(u"gecko");
    units.insertLengthUtf16 = name.startsWith(u"qt");
    units.utf16 = units.padsAstral || units.insertLengthUtf16 || name.contains(u"vcl")
        || name.contains(u"libreoffice") || name.contains(u"openoffice");
    return units;
}

qsizetype utf16FromCodePoints(QStringView text, qsizetype codePoints)
{
    qsizetype unit = 0;
    qsizetype point = 0;
    while (point < codePoints && unit < text.size()) {
        const bool pair = text[unit].isHighSurrogate() && unit + 1 < text.size()
            && text[unit + 1].isLowSurrogate();
        unit += pair ? 2 : 1;
        ++point;
    }
    return unit + (codePoints - point);
}

qsizetype codePointsFromUtf16(QStringView text, qsizetype utf16)
{
    qsizetype unit = 0;
    qsizetype point = 0;
    while (unit < utf16 && unit < text.size()) {
        const bool pair = text[unit].isHighSurrogate() && unit + 1 < text.size()
            && text[unit + 1].isLowSurrogate();
        if (pair && unit + 1 == utf16)
            break;
        unit += pair ? 2 : 1;
        ++point;
    }
    return point + qMax<qsizetype>(0, utf16 - qMax(unit, text.size()));
}

std::optional<bool> unitsAreUtf16(qsizetype requested, QStringView text)
{
    const qsizetype points = text.toUcs4().size();
    if (points == text.size())
        return std::nullopt;
    if (text.size() == requested)
        return true;
    if (points == requested)
        return false;
    return std::nullopt;
}

QString withoutPadding(QString text)
{
    text.remove(QChar(0xFEFF));
    return text;
}

bool isTimeout(const QString &errorName)
{
    return errorName == u"org.freedesktop.DBus.Error.NoReply"
        || errorName == u"org.freedesktop.DBus.Error.Timeout"
        || errorName == u"org.freedesktop.DBus.Error.TimedOut";
}

AccessibilityError errorForDBusError(const QString &errorName)
{
    if (isTimeout(errorName))
        return AccessibilityError::cannotComplete;
    if (errorName == u"org.freedesktop.DBus.Error.ServiceUnknown"
        || errorName == u"org.freedesktop.DBus.Error.NameHasNoOwner"
        || errorName == u"org.freedesktop.DBus.Error.Disconnected")
        return AccessibilityError::invalidUIElement;
    if (errorName == u"org.freedesktop.DBus.Error.UnknownMethod"
        || errorName == u"org.freedesktop.DBus.Error.UnknownInterface"
        || errorName == u"org.freedesktop.DBus.Error.UnknownObject"
        || errorName == u"org.freedesktop.DBus.Error.UnknownProperty"
        || errorName == u"org.freedesktop.DBus.Error.NotSupported")
        return AccessibilityError::attributeUnsupported;
    if (errorName == u"org.freedesktop.DBus.Error.InvalidArgs")
        return AccessibilityError::illegalArgument;
    return AccessibilityError::failure;
}

} // namespace tessaryn::atspi
