#include "overlays/OverlayPlacement.h"

#include <gtest/gtest.h>

using namespace tessaryn;
using namespace tessaryn::OverlayPlacement;

namespace {
// A primary screen with a 30 px panel at the top, and a second screen to its right.
const QList<ScreenArea> screens = {
    {QRect(0, 0, 1920, 1080), QRect(0, 30, 1920, 1050)},
    {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)},
};
} // namespace

TEST(OverlayPlacement, InteractionHud)
{
    struct Case {
        const char *name;
        std::optional<QRectF> caret;
        QSize panel;
        int offset;
        QList<ScreenArea> screens;
        QPoint expected;
    };
    const QList<Case> cases = {
        // bottom edge `offset` above the caret's bottom: 500 + 20 - 28 - 60
        {"listening mid-screen", QRectF(400, 500, 2, 20), {60, 60}, 28, screens, {410, 432}},
        {"processing mid-screen", QRectF(400, 500, 2, 20), {200, 60}, 20, screens, {410, 440}},
        {"second screen", QRectF(2000, 300, 2, 18), {220, 70}, 20, screens, {2010, 228}},
        {"near the top: kept below the panel", QRectF(400, 35, 2, 18), {200, 60}, 20, screens, {410, 30}},
        {"near the right edge of the second screen", QRectF(3190, 500, 2, 18), {220, 70}, 20,
         screens, {2980, 428}},
        {"no caret: left of the primary's centre", std::nullopt, {200, 60}, 20, screens, {885, 480}},
        {"caret but no screen", QRectF(400, 500, 2, 20), {200, 60}, 20, {}, {100, 100}},
        {"neither", std::nullopt, {200, 60}, 20, {}, {0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hudOrigin(c.caret, c.panel, c.offset, c.screens), c.expected) << c.name;
}

TEST(OverlayPlacement, FloatingPrompt)
{
    const QSize panel(420, 72);
    struct Case {
        const char *name;
        std::optional<QRectF> caret;
        QPoint expected;
    };
    const QList<Case> cases = {
        // bottom edge 12 px above the caret's top: 500 - 12 - 72
        {"mid-screen", QRectF(400, 500, 2, 20), {400, 416}},
        {"no room above: below the caret line", QRectF(400, 60, 2, 20), {400, 92}},
        {"right edge", QRectF(1800, 500, 2, 20), {1500, 416}},
        {"second screen keeps to it", QRectF(3100, 40, 2, 20), {2780, 72}},
        {"bottom corner", QRectF(1900, 1070, 2, 10), {1500, 986}},
        {"no caret: centred on the primary", std::nullopt, {750, 504}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(floatingPromptOrigin(c.caret, panel, screens), c.expected) << c.name;
}

TEST(OverlayPlacement, HotkeysNotice)
{
    const QSize panel(260, 80);
    EXPECT_EQ(noticeOrigin({100, 100}, panel, screens), QPoint(830, 110));
    EXPECT_EQ(noticeOrigin({2500, 900}, panel, screens), QPoint(2430, 80));
    // The pointer on no screen: the primary.
    EXPECT_EQ(noticeOrigin({-50, -50}, panel, screens), QPoint(830, 110));
}
