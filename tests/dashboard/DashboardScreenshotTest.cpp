// Opens the dashboard on the software renderer, walks every tab and the help overlay in both
// languages and saves what it shows to build/artifacts/ui/ for people to look at.
#include "dashboard/DashboardWindowController.h"
#include "model/StorageManager.h"
#include "QuickFind.h"

#include <QDir>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

QString artifactsDir()
{
    const QString dir = QStringLiteral(TESSARYN_ARTIFACTS_DIR "/ui");
    QDir().mkpath(dir);
    return dir;
}

QImage settle(QQuickWindow *window)
{
    // Lets the 0.2 s transitions of switches and dimmed cards finish, then paints twice: the
    // first lays out and paints the glass, the second shows it.
    QTest::qWait(300);
    QImage image;
    for (int i = 0; i < 2; ++i) {
        QCoreApplication::processEvents();
        image = window->grabWindow();
    }
    return image;
}

} // namespace

TEST(DashboardScreenshots, EveryTabAndTheHelpInBothLanguages)
{
    const QStringList tabNames = {"settings", "hotkeys", "clone", "providers", "history", "privacy"};
    const QStringList pageNames = {"generalPage", "hotkeysPage", "clonePage", "providersPage", "historyPage", "permissionsPage"};
    for (const QString language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        StorageManager storage;
        storage.set(&AppSettings::appLanguage, language);
        QQmlEngine engine;
        DashboardWindowController controller(engine, DashboardContext{&storage});
        controller.show();
        QQuickWindow *window = controller.window();
        ASSERT_NE(window, nullptr);
        controller.model()->setAnimationsEnabled(false);
        for (int tab = 0; tab < tabNames.size(); ++tab) {
            controller.model()->select(tab);
            const QImage image = settle(window);
            ASSERT_FALSE(image.isNull());
            auto *page = test::findItem(window, QStringLiteral("page"));
            ASSERT_NE(page, nullptr);
            auto *shown = page->property("item").value<QQuickItem *>();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->objectName(), pageNames.at(tab)) << tab;
            const QString file = QStringLiteral("%1/dashboard-%2-%3.png").arg(artifactsDir(), tabNames.at(tab), language);
            EXPECT_TRUE(image.save(file)) << file.toStdString();
            if (tab == 1) {
                // The voice cards with their time-out fields, one card switched off, one recording.
                controller.model()->hotkeysPage()->setCardEnabled(5, false);
                controller.model()->hotkeysPage()->toggleRecording(6);
                settle(window);
                auto *cards = controller.model()->hotkeysPage()->cards();
                EXPECT_FALSE(cards->data(cards->index(5), cards->role("isEnabled")).toBool());
                auto *dictation = test::findItem(shown, QStringLiteral("hotkeyCard5"));
                ASSERT_NE(dictation, nullptr);
                EXPECT_FALSE(dictation->property("isEnabled").toBool());
                shown->setProperty("contentY", shown->property("contentHeight").toReal() - shown->height());
                EXPECT_TRUE(settle(window).save(QStringLiteral("%1/dashboard-hotkeys-end-%2.png").arg(artifactsDir(), language)));
                controller.model()->hotkeysPage()->stopAllRecording();
            }
        }
        controller.model()->select(0);
        controller.model()->openHelp();
        const QImage help = settle(window);
        EXPECT_TRUE(help.save(QStringLiteral("%1/dashboard-help-%2.png").arg(artifactsDir(), language)));
        window->close();
    }
}
