#include "overlays/HotkeyStatusHUDModel.h"
#include "overlays/HotkeyStatusHUDWindowController.h"
#include "PanelShadows.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaryn;

namespace {

struct NoticeFixture {
    QQmlEngine engine;
    QPoint pointer{2500, 500};
    std::unique_ptr<HotkeyStatusHUDWindowController> notice;

    NoticeFixture()
    {
        HotkeyStatusHUDWindowController::Options options;
        options.fadeIn = std::chrono::milliseconds(10);
        options.hold = std::chrono::milliseconds(150);
        options.fadeOut = std::chrono::milliseconds(60);
        options.animated = false;
        options.screens = [] {
            return QList<ScreenArea>{{QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)},
                                     {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
        };
        options.pointer = [this] { return pointer; };
        notice = std::make_unique<HotkeyStatusHUDWindowController>([this] { return &engine; },
                                                                   options);
    }
    QString shownText() const
    {
        auto *text = notice->window().window()->findChild<QQuickItem *>("noticeText");
        return text ? text->property("text").toString() : QString();
    }
};

} // namespace

TEST(HotkeyStatusHUD, ShowsTheValueOnThePointersScreenAndHidesAfterTheLastShowing)
{
    NoticeFixture f;
    f.notice->show(false);
    EXPECT_EQ(f.notice->window().window(), nullptr) << "shown one turn later";
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.notice->isVisible());
    EXPECT_EQ(f.shownText(), "Hotkeys Disabled");
    EXPECT_EQ(f.notice->model().symbolName(), "keyboard");
    EXPECT_EQ(f.notice->window().frame(), QRect(1920 + 510, 80, 260, 80));

    QTest::qWait(100);
    f.notice->show(true); // within the hold: stays up, shows the new value
    QCoreApplication::processEvents();
    EXPECT_EQ(f.shownText(), "Hotkeys Enabled");
    EXPECT_EQ(f.notice->model().symbolName(), "keyboard.fill");
    EXPECT_EQ(f.notice->model().trigger(), 2);
    QTest::qWait(100);
    EXPECT_TRUE(f.notice->isVisible()) << "the hold restarts at every showing";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.notice->isVisible(); }, 2000));
}

TEST(HotkeyStatusHUD, SameValueReplaysAndAShowingDuringTheFadeOutStays)
{
    NoticeFixture f;
    f.notice->show(true);
    QCoreApplication::processEvents();
    f.notice->show(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.notice->model().trigger(), 2);
    // Wait into the fade-out, then show again: the old fade must not hide the new showing.
    QTest::qWait(170);
    f.notice->show(false);
    QCoreApplication::processEvents();
    QTest::qWait(80);
    EXPECT_TRUE(f.notice->isVisible());
    EXPECT_EQ(f.shownText(), "Hotkeys Disabled");
}

// The capsule casts the accent shadow, brighter while the glow is up, and the room around the
// panel holds it and the pulse ring whole.
TEST(HotkeyStatusHUD, TheAccentShadowBrightensWithTheGlow)
{
    // Held still, the glow is up: the accent at 0.5, green when on and warm when off.
    for (const auto &[enabled, accent] : {std::pair{true, QColor::fromRgbF(0.35f, 0.9f, 0.7f)},
                                          std::pair{false, QColor::fromRgbF(0.95f, 0.5f, 0.45f)}}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        NoticeFixture f;
        f.notice->show(enabled);
        QCoreApplication::processEvents();
        ASSERT_TRUE(f.notice->isVisible());
        const auto shadows = test::drawnShadows(f.notice->window().window());
        ASSERT_EQ(shadows.size(), 1);
        const QColor shown = shadows.first()->property("color").value<QColor>();
        EXPECT_EQ(shown.rgb(), accent.rgb());
        EXPECT_NEAR(shown.alphaF(), 0.5, 0.01);
    }
}
