#include "engine/CursorLocator.h"

#include "support/FakeAccessibility.h"

#include <QCoroTask>

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::test;

TEST(CursorLocator, CaretRectOrFrameOrNothing)
{
    const QRectF frame(120, 140, 400, 24);
    struct Case {
        const char *name;
        std::function<void(FakeAccessibility &, const AccessibleElement &)> setUp;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {"selection bounds unchanged",
         [](FakeAccessibility &a, const AccessibleElement &f) { a.element(f).rangeBounds = QRectF(150, 142, 24, 18); },
         QRectF(150, 142, 24, 18)},
        {"zero-width caret gives the frame",
         [](FakeAccessibility &a, const AccessibleElement &f) { a.element(f).rangeBounds = QRectF(150, 142, 0, 18); },
         frame},
        {"no range (a button) gives the frame",
         [](FakeAccessibility &a, const AccessibleElement &f) {
             a.element(f).errors.insert("selectedTextRange", AccessibilityError::attributeUnsupported);
         },
         frame},
        {"bounds unsupported gives the frame",
         [](FakeAccessibility &a, const AccessibleElement &f) {
             a.element(f).errors.insert("boundsForRange", AccessibilityError::parameterizedAttributeUnsupported);
         },
         frame},
        {"no focused element",
         [](FakeAccessibility &a, const AccessibleElement &) { a.setFocus(std::nullopt); }, std::nullopt},
        {"no focused application",
         [](FakeAccessibility &a, const AccessibleElement &) { a.setFocusedApplication(std::nullopt); }, std::nullopt},
        {"no frame and no bounds",
         [](FakeAccessibility &a, const AccessibleElement &f) {
             a.element(f).frame.reset();
             a.element(f).errors.insert("boundsForRange", AccessibilityError::noValue);
         },
         std::nullopt},
        {"without access",
         [](FakeAccessibility &a, const AccessibleElement &) { a.setTrusted(false); }, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibility accessibility;
        const auto field = accessibility.addFocusedTextField(QStringLiteral("abcdef"), TextRange{2, 3});
        c.setUp(accessibility, field);
        CursorLocator locator(accessibility);
        EXPECT_EQ(QCoro::waitFor(locator.caretRect()), c.expected);
    }
}

// A bare caret beside the characters around it (lines one frame height apart, 8 units a
// character): after the character before it, at a line's start before the one after it, on an
// empty line at the line break's box, on the empty last line below the final break. An empty
// field has nothing to measure: its frame, with no range asked for.
TEST(CursorLocator, BareCaretBesideItsCharacters)
{
    const QRectF frame(120, 140, 400, 24);
    struct Case {
        const char *name;
        QString text;
        qsizetype caret;
        QRectF expected;
        int boundsAsked;
    };
    const Case cases[] = {
        {"in a word", "ab\n\ncd", 1, QRectF(128, 140, 1, 24), 1},
        {"at the end of a line", "ab\n\ncd", 2, QRectF(136, 140, 1, 24), 1},
        {"at the start of the text", "ab\n\ncd", 0, QRectF(120, 140, 1, 24), 1},
        {"on an empty line", "ab\n\ncd", 3, QRectF(120, 164, 1, 24), 1},
        {"at the end of the text", "ab\n\ncd", 6, QRectF(136, 188, 1, 24), 1},
        {"on the empty last line after a final line break", "ab\n\ncd\n", 7, QRectF(120, 212, 1, 24), 2},
        {"on the empty line of a field that is one line break", "\n", 1, QRectF(120, 164, 1, 24), 2},
        {"empty field", "", 0, frame, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccessibility accessibility;
        accessibility.addFocusedTextField(c.text, TextRange{c.caret, 0});
        CursorLocator locator(accessibility);
        EXPECT_EQ(QCoro::waitFor(locator.caretRect()), c.expected);
        EXPECT_EQ(accessibility.callCount("boundsForRange"), c.boundsAsked);
    }
}
