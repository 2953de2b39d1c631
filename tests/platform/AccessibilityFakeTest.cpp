#include "support/FakeAccessibility.h"

#include <QCoroTask>
#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::FakeAccessibility;

TEST(FakeAccessibility, ReadsAndReplacesTheFocusedFieldsSelection)
{
    FakeAccessibility a11y;
    const auto field = a11y.addFocusedTextField(QStringLiteral("hello world"), TextRange{6, 5}, "Doc");
    const auto focused = QCoro::waitFor(a11y.focusedElement());
    ASSERT_TRUE(focused.hasValue());
    EXPECT_EQ(*focused, field);
    EXPECT_EQ(*QCoro::waitFor(a11y.selectedText(field)), QStringLiteral("world"));
    const auto app = QCoro::waitFor(a11y.focusedApplication());
    const auto window = QCoro::waitFor(a11y.focusedWindow(*app));
    EXPECT_EQ(*QCoro::waitFor(a11y.title(*window)), QStringLiteral("Doc"));

    EXPECT_EQ(QCoro::waitFor(a11y.setSelectedText(field, QStringLiteral("there"))), AccessibilityError::success);
    EXPECT_EQ(*QCoro::waitFor(a11y.value(field)), QStringLiteral("hello there"));
    EXPECT_EQ(*QCoro::waitFor(a11y.selectedTextRange(field)), (TextRange{11, 0}));

    EXPECT_EQ(QCoro::waitFor(a11y.selectedText(field)).value, QString()); // a bare caret selects ""

    a11y.element(field).ignoresWrites = true;
    EXPECT_EQ(QCoro::waitFor(a11y.setSelectedText(field, QStringLiteral("x"))), AccessibilityError::success);
    EXPECT_EQ(*QCoro::waitFor(a11y.value(field)), QStringLiteral("hello there"));
}

TEST(FakeAccessibility, ScriptedErrorsAndDistrustAnswerWithoutValue)
{
    FakeAccessibility a11y;
    const auto field = a11y.addFocusedTextField(QStringLiteral("abc"));
    a11y.element(field).errors.insert(QStringLiteral("value"), AccessibilityError::cannotComplete);
    const auto v = QCoro::waitFor(a11y.value(field));
    EXPECT_EQ(v.error, AccessibilityError::cannotComplete);
    EXPECT_FALSE(v.value);
    EXPECT_EQ(a11y.callCount(QStringLiteral("value")), 1);

    a11y.setTrusted(false);
    EXPECT_EQ(QCoro::waitFor(a11y.focusedElement()).error, AccessibilityError::apiDisabled);
}
