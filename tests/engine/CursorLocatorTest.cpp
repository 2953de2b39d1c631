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
