#include "dashboard/DashboardWindowController.h"
#include "model/StorageManager.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Tessaryn_LookPlugin)
Q_IMPORT_QML_PLUGIN(Tessaryn_DashboardPlugin)

using namespace tessaryn;

TEST(DashboardWindowController, OpensTheWindowAtItsSizeAndReusesIt)
{
    StorageManager storage;
    QQmlEngine engine;
    DashboardWindowController controller(engine, DashboardContext{&storage});
    controller.show();
    QQuickWindow *window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->title(), QString());
    EXPECT_TRUE(window->isVisible());
    controller.show();
    EXPECT_EQ(controller.window(), window);
}

TEST(DashboardWindowController, AClosedWindowIsForgottenAndTheNextShowBuildsAFreshOne)
{
    StorageManager storage;
    QQmlEngine engine;
    DashboardWindowController controller(engine, DashboardContext{&storage});
    controller.show();
    QPointer<QQuickWindow> first = controller.window();
    QSignalSpy closed(&controller, &DashboardWindowController::windowClosed);
    first->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_NE(controller.window(), first.data());
}

TEST(DashboardWindowController, GoingAwayWithTheWindowOpenTakesTheWindowAlongQuietly)
{
    StorageManager storage;
    QQmlEngine engine;
    auto controller = std::make_unique<DashboardWindowController>(engine, DashboardContext{&storage});
    controller->show();
    QPointer<QQuickWindow> window = controller->window();
    ASSERT_TRUE(window);
    int closed = 0;
    QObject::connect(controller.get(), &DashboardWindowController::windowClosed, [&] { ++closed; });
    controller.reset();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(closed, 0);
}
