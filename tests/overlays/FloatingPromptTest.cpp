#include "overlays/FloatingInputModel.h"
#include "overlays/FloatingInputWindowController.h"
#include "PanelShadows.h"
#include "support/FakeInteractionSource.h"
#include "support/FakeWindowActivator.h"

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <QCoroTimer>

using namespace tessaryn;
using namespace tessaryn::test;

namespace {

struct PromptFixture {
    FakeInteractionSource machine;
    FakeWindowActivator windows;
    QQmlEngine engine;
    bool english = true;
    int languageReads = 0;
    std::chrono::milliseconds caretDelay{0}; // how long the caret look-up takes
    int caretLookups = 0;
    std::unique_ptr<FloatingInputWindowController> prompt;

    PromptFixture()
    {
        windows.active = 42;
        windows.existing = {42};
        FloatingInputWindowController::Options options;
        options.handOverDelay = std::chrono::milliseconds(30);
        options.screens = [] {
            return QList<ScreenArea>{{QRect(0, 0, 1600, 1000), QRect(0, 24, 1600, 976)}};
        };
        prompt = std::make_unique<FloatingInputWindowController>(
            machine,
            [this] {
                ++languageReads;
                return english;
            },
            [this]() -> QCoro::Task<std::optional<QRectF>> {
                if (caretDelay.count() > 0)
                    co_await QCoro::sleepFor(caretDelay);
                ++caretLookups;
                co_return QRectF(200, 500, 2, 20);
            },
            windows, [this] { return &engine; }, options);
    }
    void open()
    {
        prompt->show();
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST(FloatingInputModel, TextsInBothLanguages)
{
    FloatingInputModel model;
    model.setEnglish(true);
    EXPECT_EQ(model.placeholder(), "Type a prompt...");
    EXPECT_EQ(model.hint(), "Enter to send, Esc to cancel");
    model.setEnglish(false);
    EXPECT_EQ(model.placeholder(), QString::fromUtf8("输入提示内容..."));
    EXPECT_EQ(model.hint(), QString::fromUtf8("回车发送，Esc 取消"));
}

TEST(FloatingInputWindowController, OpensAboveTheCaretAndHandsTheTextOverUntrimmed)
{
    PromptFixture f;
    f.open();
    ASSERT_TRUE(f.prompt->isVisible());
    EXPECT_EQ(f.prompt->previousWindow(), 42u);
    EXPECT_EQ(f.prompt->window().frame(), QRect(200, 500 - 12 - 72, 420, 72));
    const auto shadows = test::drawnShadows(f.prompt->window().window());
    ASSERT_EQ(shadows.size(), 1) << "the panel casts its shadow, whole";
    EXPECT_EQ(shadows.first()->property("color").value<QColor>(), QColor::fromRgbF(0, 0, 0, 0.25));
    auto *field = f.prompt->window().window()->findChild<QQuickItem *>("promptField");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("placeholderText").toString(), "Type a prompt...");

    f.prompt->model().setText(QStringLiteral("  hi there "));
    f.prompt->model().submit();
    EXPECT_FALSE(f.prompt->isVisible());
    EXPECT_EQ(f.prompt->model().text(), QString());
    EXPECT_EQ(f.windows.activations.last(), 42u) << "the previous window gets the keyboard back";
    EXPECT_TRUE(f.machine.submitted.isEmpty()) << "handed over only after the pause";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.machine.submitted.isEmpty(); }, 2000));
    EXPECT_EQ(f.machine.submitted, QStringList{"  hi there "});
}

TEST(FloatingInputWindowController, BlankPromptsAndEscapeSendNothing)
{
    PromptFixture f;
    f.open();
    f.prompt->model().setText(QStringLiteral(" \n\t "));
    f.prompt->model().submit();
    EXPECT_FALSE(f.prompt->isVisible());
    f.open();
    f.prompt->model().setText(QStringLiteral("draft"));
    f.prompt->model().cancel();
    EXPECT_FALSE(f.prompt->isVisible());
    EXPECT_EQ(f.prompt->model().text(), "draft") << "Escape keeps the text";
    QTest::qWait(80);
    EXPECT_TRUE(f.machine.submitted.isEmpty());
    f.open();
    EXPECT_EQ(f.prompt->model().text(), QString()) << "the next opening starts empty";
}

TEST(FloatingInputWindowController, RefusedWhileAnInteractionRunsAndTogglesClosed)
{
    PromptFixture f;
    for (InputState busy : {InputState::listening(), InputState::listeningVoice(),
                            InputState::recordingVideo(), InputState::processing()}) {
        f.machine.state = busy;
        f.open();
        EXPECT_FALSE(f.prompt->isVisible()) << inputStateName(busy.kind).toStdString();
    }
    f.machine.state = InputState::error(QStringLiteral("earlier"));
    f.prompt->toggle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.prompt->isVisible());
    f.prompt->model().setText(QStringLiteral("kept"));
    f.prompt->toggle();
    EXPECT_FALSE(f.prompt->isVisible());
    EXPECT_EQ(f.prompt->model().text(), "kept");
    EXPECT_EQ(f.windows.activations.last(), 42u);
}

TEST(FloatingInputWindowController, LanguageIsTakenAtEachOpening)
{
    PromptFixture f;
    f.english = false;
    f.open();
    EXPECT_EQ(f.prompt->model().placeholder(), QString::fromUtf8("输入提示内容..."));
    f.english = true; // changed while open: nothing changes until the next opening
    EXPECT_EQ(f.prompt->model().placeholder(), QString::fromUtf8("输入提示内容..."));
    f.prompt->cancel();
    f.open();
    EXPECT_EQ(f.prompt->model().placeholder(), "Type a prompt...");
    EXPECT_EQ(f.languageReads, 2);
}

TEST(FloatingInputWindowController, AGoneWindowIsNotActivated)
{
    PromptFixture f;
    f.open();
    f.windows.existing.clear();
    const auto before = f.windows.activations.size();
    f.prompt->cancel();
    EXPECT_EQ(f.windows.activations.size(), before);
}

TEST(FloatingInputWindowController, ASecondPressWhileTheCaretIsLookedUpClosesIt)
{
    PromptFixture f;
    f.caretDelay = std::chrono::milliseconds(150);
    f.prompt->toggle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.prompt->isVisible()) << "still waiting for the caret";
    f.prompt->toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.caretLookups == 1; }, 2000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.prompt->isVisible()) << "the second press closed the opening";
    EXPECT_TRUE(f.windows.activations.isEmpty()) << "the focus never moved";

    // A third press opens it again, once.
    int shown = 0;
    QObject::connect(f.prompt.get(), &FloatingInputWindowController::shown, [&] { ++shown; });
    f.prompt->toggle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.prompt->isVisible(); }, 2000));
    f.prompt->toggle();
    EXPECT_FALSE(f.prompt->isVisible());
    EXPECT_EQ(shown, 1);
}
