#include "platform/atspi/AtspiMapping.h"

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::atspi;

// "a😀b" is 3 code points and 4 UTF-16 units.
TEST(AtspiMapping, ConvertsOffsetsBetweenCodePointsAndUtf16)
{
    const QString text = QStringLiteral("a😀b");
    struct Case { qsizetype codePoints; qsizetype utf16; };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{5, 6}}) {
        EXPECT_EQ(utf16FromCodePoints(text, c.codePoints), c.utf16) << c.codePoints;
        EXPECT_EQ(codePointsFromUtf16(text, c.utf16), c.codePoints) << c.utf16;
    }
    // An offset inside the surrogate pair counts the emoji as not yet reached.
    EXPECT_EQ(codePointsFromUtf16(text, 2), 1);
    EXPECT_EQ(codePointsFromUtf16(QString(), 3), 3);
}

TEST(AtspiMapping, TellsToolkitUnitsApart)
{
    struct Case { const char *toolkit; bool utf16; bool pads; bool insertUtf16; };
    for (const Case c : {Case{"GTK", false, false, false}, Case{"Chromium", false, false, false},
                         Case{"Qt", true, false, true}, Case{"Gecko", true, true, false},
                         Case{"VCL", true, false, false}, Case{"", false, false, false}}) {
        const auto units = unitsForToolkit(QString::fromLatin1(c.toolkit));
        EXPECT_EQ(units.utf16, c.utf16) << c.toolkit;
        EXPECT_EQ(units.padsAstral, c.pads) << c.toolkit;
        EXPECT_EQ(units.insertLengthUtf16, c.insertUtf16) << c.toolkit;
    }
    EXPECT_EQ(withoutPadding(QStringLiteral("a😀\uFEFFb")), QStringLiteral("a😀b"));
}

// A read of n units that returned "a😀b" (4 UTF-16 units, 3 code points) tells the unit; text
// without a character outside the BMP cannot.
TEST(AtspiMapping, TellsAFieldsUnitFromItsText)
{
    struct Case { qsizetype requested; const char *text; std::optional<bool> utf16; };
    for (const Case c : {Case{4, "a😀b", true}, Case{3, "a😀b", false}, Case{5, "a😀b", std::nullopt},
                         Case{3, "abc", std::nullopt}}) {
        EXPECT_EQ(unitsAreUtf16(c.requested, QString::fromUtf8(c.text)), c.utf16) << c.requested << " " << c.text;
    }
}

TEST(AtspiMapping, MapsDBusErrorsToAccessibilityErrors)
{
    struct Case { const char *name; AccessibilityError error; };
    for (const Case c : {Case{"org.freedesktop.DBus.Error.NoReply", AccessibilityError::cannotComplete},
                         Case{"org.freedesktop.DBus.Error.Timeout", AccessibilityError::cannotComplete},
                         Case{"org.freedesktop.DBus.Error.ServiceUnknown", AccessibilityError::invalidUIElement},
                         Case{"org.freedesktop.DBus.Error.UnknownMethod", AccessibilityError::attributeUnsupported},
                         Case{"org.freedesktop.DBus.Error.UnknownObject", AccessibilityError::attributeUnsupported},
                         Case{"org.freedesktop.DBus.Error.InvalidArgs", AccessibilityError::illegalArgument},
                         Case{"org.example.Other", AccessibilityError::failure}})
        EXPECT_EQ(errorForDBusError(QString::fromLatin1(c.name)), c.error) << c.name;
    EXPECT_TRUE(isTimeout(QStringLiteral("org.freedesktop.DBus.Error.NoReply")));
    EXPECT_FALSE(isTimeout(QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown")));
}

#include "platform/atspi/AtspiAccessibility.h"

#include <QCoroTask>

// Without a bus every call answers at once that accessibility is off, and nothing is trusted.
TEST(AtspiAccessibility, WithoutABusEveryCallAnswersApiDisabled)
{
    AtspiAccessibility a11y;
    EXPECT_FALSE(a11y.isTrusted());
    const AccessibleElement field{QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/accessible/7")};
    EXPECT_EQ(QCoro::waitFor(a11y.focusedElement()).error, AccessibilityError::apiDisabled);
    EXPECT_EQ(QCoro::waitFor(a11y.focusedApplication()).error, AccessibilityError::apiDisabled);
    EXPECT_EQ(QCoro::waitFor(a11y.value(field)).error, AccessibilityError::apiDisabled);
    EXPECT_EQ(QCoro::waitFor(a11y.setSelectedText(field, QStringLiteral("x"))), AccessibilityError::apiDisabled);
}
