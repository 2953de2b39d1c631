// The Permissions tab on a fake desktop that has or lacks each permission.
#include "PageModelFixture.h"

#include "dashboard/PermissionsPageModel.h"
#include "support/FakePermissionProbe.h"

#include <QTest>

using namespace tessaryn;

namespace {

class PermissionsPageModelTest : public test::PageModelFixture {
protected:
    PermissionsPageModelTest() { context.permissionProbe = &probe; }
    test::FakePermissionProbe probe;
};

} // namespace

TEST_F(PermissionsPageModelTest, ShowsWhatTheDesktopGrantsAndRereadsOnEveryChange)
{
    for (int mask = 0; mask < 8; ++mask) {
        probe.accessibility = mask & 1;
        probe.screen = mask & 2;
        probe.microphone = mask & 4;
        PermissionsPageModel model(context);
        settle();
        EXPECT_EQ(model.accessibilityGranted(), bool(mask & 1));
        EXPECT_EQ(model.screenRecordingGranted(), bool(mask & 2));
        EXPECT_EQ(model.microphoneGranted(), bool(mask & 4));
    }
    probe.accessibility = false;
    PermissionsPageModel model(context);
    settle();
    // Granted elsewhere: shown at the next drawing (a settings change redraws the page).
    probe.accessibility = true;
    settle();
    EXPECT_FALSE(model.accessibilityGranted());
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    settle();
    EXPECT_TRUE(model.accessibilityGranted());
}

TEST_F(PermissionsPageModelTest, AllowSwitchesAccessibilityOnThenOpensTheSettings)
{
    PermissionsPageModel model(context);
    settle();
    ASSERT_FALSE(model.accessibilityGranted());
    model.requestAccessibilityPermission();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.accessibilityGranted(); }, 2000));
    EXPECT_EQ(probe.steps, (std::vector<QString>{QStringLiteral("enableAccessibility"), QStringLiteral("open:accessibility")}));
    EXPECT_TRUE(model.notice().contains(QStringLiteral("restart")));

    probe.steps.clear();
    probe.accessibility = false;
    probe.accessibilityCanBeEnabled = false;
    model.requestAccessibilityPermission();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.notice().contains(QStringLiteral("could not")); }, 2000));
    EXPECT_FALSE(model.accessibilityGranted());

    probe.settingsKnown = false;
    model.requestMicrophonePermission();
    EXPECT_EQ(probe.steps.back(), QStringLiteral("open:microphone"));
    EXPECT_TRUE(model.notice().startsWith(QStringLiteral("No microphone found")));
    model.requestScreenRecordingPermission();
    EXPECT_TRUE(model.notice().contains(QStringLiteral("X11")));
}
