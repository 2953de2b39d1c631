// Opens the dashboard on the software renderer, walks every tab and the help overlay in both
// languages and saves what it shows to build/artifacts/ui/ for people to look at.
#include "ai/PollinationsService.h"
#include "dashboard/DashboardWindowController.h"
#include "dashboard/ProvidersPageModel.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "QuickFind.h"
#include "support/FakeCredentialStore.h"
#include "support/FakePermissionProbe.h"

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

HistoryEntry entry(const QString &app, const QString &bundle, const QString &input, const QString &output,
                   int minutesAgo, const QString &intent)
{
    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = StoredDate::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo));
    e.appName = app;
    e.appBundleID = bundle;
    e.windowTitle = app + QStringLiteral(" — 草稿");
    e.inputText = input;
    e.outputText = output;
    e.intent = intent;
    return e;
}

} // namespace

TEST(DashboardScreenshots, EveryTabAndTheHelpInBothLanguages)
{
    const QStringList tabNames = {"settings", "hotkeys", "clone", "providers", "history", "privacy"};
    const QStringList pageNames = {"generalPage", "hotkeysPage", "clonePage", "providersPage", "historyPage", "permissionsPage"};
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh")}) {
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
        if (auto *scroll = test::findItem(window, QStringLiteral("helpScroll"))) {
            scroll->setProperty("contentY", scroll->property("contentHeight").toReal() - scroll->height());
            EXPECT_TRUE(settle(window).save(QStringLiteral("%1/dashboard-help-end-%2.png").arg(artifactsDir(), language)));
        }
        window->close();
    }
}

// The Providers sections, Clone, History and Permissions tabs with content.
TEST(PageScreenshots, SecondHalfTabsInBothLanguages)
{
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("zh")}) {
        StorageManager storage;
        storage.set(&AppSettings::appLanguage, language);
        storage.set(&AppSettings::enableOllamaVision, true);
        storage.set(&AppSettings::enableCustomPollinations, false);
        storage.set(&AppSettings::ollamaMode, QStringLiteral("cloud"));
        storage.set(&AppSettings::pollinationsImageModel, QStringLiteral("zimage"));
        storage.set(&AppSettings::cloneSystemPrompt, QStringLiteral("You write short, warm replies in plain words."));
        storage.set(&AppSettings::cloneLanguageStyle, QStringLiteral("Casual, friendly, a light joke now and then."));
        storage.set(&AppSettings::cloneLanguageStyleUpdatedAt,
                    std::optional<StoredDate>(StoredDate::fromDateTime(QDateTime(QDate(2026, 12, 18), QTime(16, 5), Qt::UTC))));
        test::FakeCredentialStore credentials;
        PollinationsService gateway(std::nullopt, std::nullopt, std::nullopt);
        HistoryManager history(20);
        history.clearHistory();
        history.addEntry(entry(QStringLiteral("Firefox"), QStringLiteral("firefox"), QStringLiteral("把这段话翻译成英文"),
                               QStringLiteral("Please translate this paragraph into English."), 30, QStringLiteral("translate")));
        HistoryEntry edited = entry(QStringLiteral("Firefox"), QStringLiteral("firefox"), QStringLiteral("帮我润色：今天天气很好"),
                                    QStringLiteral("今天阳光明媚，令人心情舒畅。"), 10, QStringLiteral("polish"));
        edited.wasEdited = true;
        edited.editedText = QStringLiteral("今天阳光明媚。");
        edited.retryCount = 2;
        history.addEntry(edited);
        history.addEntry(entry(QStringLiteral("Kate"), QStringLiteral("org.kde.kate"), QStringLiteral("explain this regex"),
                               QStringLiteral("It matches one or more digits."), 20, QStringLiteral("explain")));
        test::FakePermissionProbe probe;
        probe.screen = true;

        DashboardContext context;
        context.storageManager = &storage;
        context.historyManager = &history;
        context.pollinationsService = &gateway;
        context.credentialStore = &credentials;
        context.permissionProbe = &probe;
        QQmlEngine engine;
        DashboardWindowController controller(engine, context);
        controller.show();
        QQuickWindow *window = controller.window();
        ASSERT_NE(window, nullptr);
        controller.model()->setAnimationsEnabled(false);
        // Tall enough to show every card of a section.
        window->resize(820, 1100);

        auto shot = [&](const QString &name) {
            const QImage image = settle(window);
            ASSERT_FALSE(image.isNull());
            const QString file = QStringLiteral("%1/page-%2-%3.png").arg(artifactsDir(), name, language);
            EXPECT_TRUE(image.save(file)) << file.toStdString();
        };

        controller.model()->select(DashboardModel::Providers);
        settle(window);
        auto *page = test::findItem(window, QStringLiteral("page"))->property("item").value<QQuickItem *>();
        ASSERT_NE(page, nullptr);
        auto *providers = page->property("pageModel").value<ProvidersPageModel *>();
        ASSERT_NE(providers, nullptr);
        EXPECT_EQ(providers->selection(), ProvidersPageModel::Ollama);
        shot(QStringLiteral("providers-ollama-cloud"));
        providers->setOllamaLocalMode(true);
        shot(QStringLiteral("providers-ollama-local"));
        providers->select(ProvidersPageModel::Nvidia);
        shot(QStringLiteral("providers-nvidia"));
        providers->setPollinationsEnabled(true);
        providers->setPollinationsImageModel(QString());
        shot(QStringLiteral("providers-pollinations"));
        credentials.available = false;
        providers->setPollinationsKey(QStringLiteral("sk_test"));
        shot(QStringLiteral("providers-store-unavailable"));

        controller.model()->select(DashboardModel::Clone);
        shot(QStringLiteral("clone"));
        controller.model()->select(DashboardModel::History);
        shot(QStringLiteral("history"));
        controller.model()->select(DashboardModel::Privacy);
        shot(QStringLiteral("permissions"));
        window->close();
    }
}
