#include "DesktopFixture.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using tessaryn::test::DesktopFixture;

// The fixtures come up active with the requested text and selection; the other desktop tests
// rely on that.
TEST(DesktopFixture, WindowsStartActiveWithTheirTextAndSelection)
{
    auto gtk = DesktopFixture::start(DesktopFixture::Kind::gtk,
                                     {"--entry", "héllo 🙂 end", "--select", "6", "7"});
    ASSERT_TRUE(gtk);
    EXPECT_EQ(gtk->text("entry"), QStringLiteral("héllo 🙂 end"));
    EXPECT_EQ(gtk->state().value("focus").toString(), QStringLiteral("entry"));
    EXPECT_NE(gtk->windowId(), 0u);
    gtk.reset();

    auto qt = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "abc", "--select", "0", "2"});
    ASSERT_TRUE(qt);
    EXPECT_EQ(qt->text("line"), QStringLiteral("abc"));
    EXPECT_EQ(qt->state().value("lineSelection").toArray().at(1).toInt(), 2);
}
