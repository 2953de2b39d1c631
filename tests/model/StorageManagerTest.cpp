#include "model/StorageManager.h"

#include "model/AppPaths.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <filesystem>

using namespace tessaryn;

namespace {

void storeSettingsValue(const QVariant &value)
{
    auto prefs = AppPaths::preferences();
    prefs->setValue(StorageManager::settingsKey, value);
    prefs->sync();
}

QVariant storedValue(const char *key)
{
    return AppPaths::preferences()->value(key);
}

void writeScenes(const QByteArray &bytes)
{
    ASSERT_TRUE(AppPaths::writeFileAtomically(AppPaths::dataFolder() + "/scenes.json", bytes));
}

QStringList asideFiles(const QString &prefix)
{
    return QDir(AppPaths::dataFolder()).entryList({prefix + ".*.unreadable"}, QDir::Files);
}

} // namespace

TEST(StorageManager, FirstLaunchTakesDefaultsAndBuiltInScenes)
{
    test::LogCapture log;
    StorageManager store;
    EXPECT_TRUE(QFileInfo(AppPaths::dataFolder()).isDir());
    EXPECT_EQ(store.appSupportPath(), AppPaths::dataFolder());
    EXPECT_EQ(store.settings().toJson(), AppSettings::defaults().toJson());
    ASSERT_EQ(store.scenes().size(), 5);
    EXPECT_EQ(store.scenes().first().name, "Slack 消息");
    EXPECT_FALSE(storedValue(StorageManager::settingsKey).isValid());
    EXPECT_TRUE(log.lines().isEmpty());

    StorageManager second;
    EXPECT_NE(second.scenes().first().id, store.scenes().first().id);
}

TEST(StorageManager, SaveStoresCompactJsonPrivately)
{
    {
        StorageManager store;
        store.set(&AppSettings::appLanguage, QStringLiteral("zh"));
        store.update([](AppSettings &s) { s.enableAI = false; });
        store.saveSettings();
    }
    const QVariant stored = storedValue(StorageManager::settingsKey);
    ASSERT_EQ(stored.typeId(), QMetaType::QByteArray);
    EXPECT_FALSE(stored.toByteArray().contains(' '));
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(AppPaths::preferencesFile().toStdString()).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);

    StorageManager reloaded;
    EXPECT_EQ(reloaded.settings().appLanguage, "zh");
    EXPECT_FALSE(reloaded.settings().enableAI);
}

TEST(StorageManager, ChangesAreAnnouncedBeforeTheyTakeEffect)
{
    StorageManager store;
    QList<bool> seenBeforeChange;
    QObject::connect(&store, &StorageManager::objectWillChange, [&] {
        seenBeforeChange.append(store.settings().enableAI);
    });
    store.set(&AppSettings::enableAI, false);
    AppSettings record = store.settings();
    record.enableAI = true;
    store.setSettings(record);
    EXPECT_EQ(seenBeforeChange, (QList<bool>{true, false}));

    // The copy for other threads follows every kind of change.
    store.set(&AppSettings::enableLocalLearning, false);
    EXPECT_FALSE(store.isLocalLearningEnabled());
    store.update([](AppSettings &s) { s.enableLocalLearning = true; });
    EXPECT_TRUE(store.isLocalLearningEnabled());

    // Assigning without saving changes only the live record.
    StorageManager restarted;
    EXPECT_TRUE(restarted.settings().enableAI);
}

TEST(StorageManager, NotifySettingsChangedIsQueued)
{
    auto store = std::make_unique<StorageManager>();
    QSignalSpy spy(store.get(), &StorageManager::objectWillChange);
    store->notifySettingsChanged();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(spy.wait(1000));
    EXPECT_EQ(spy.count(), 1);

    // Nothing arrives once the store is gone.
    int delivered = 0;
    QObject::connect(store.get(), &StorageManager::objectWillChange, [&] { ++delivered; });
    store->notifySettingsChanged();
    store.reset();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0);
}

TEST(StorageManager, UnreadableSettingsAreKeptAside)
{
    struct Case {
        const char *name;
        QVariant stored;
    };
    for (const Case &c : {Case{"wrong type", QByteArray(R"({"enableAI":1,"appLanguage":"zh"})")},
                          Case{"not json", QByteArray("{broken")},
                          Case{"text instead of data", QString(R"({"appLanguage":"zh"})")}}) {
        SCOPED_TRACE(c.name);
        storeSettingsValue(c.stored);
        AppPaths::preferences()->remove(StorageManager::unreadableSettingsKey);
        test::LogCapture log;
        StorageManager store;
        EXPECT_EQ(store.settings().toJson(), AppSettings::defaults().toJson());
        EXPECT_TRUE(log.lines().isEmpty());
        store.saveSettings();
        EXPECT_EQ(storedValue(StorageManager::unreadableSettingsKey), c.stored);
        EXPECT_EQ(AppSettings::decode(storedValue(StorageManager::settingsKey).toByteArray())->toJson(),
                  AppSettings::defaults().toJson());
    }
}

TEST(StorageManager, UnparsablePreferencesFileIsKeptAside)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        QString language; // what is read of it
    };
    QByteArray binary(3000, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 251);
    const QDir config(AppPaths::configFolder());
    for (const Case &c : {Case{"binary", binary, "en"}, Case{"junk text", "junk junk\nmore junk\n", "en"},
                          Case{"broken section after a good value",
                               R"([General]
tessaryn.settings=@ByteArray({\"appLanguage\":\"zh\"})
[broken
)", "zh"}}) {
        SCOPED_TRACE(c.name);
        for (const QString &f : config.entryList({"Tessaryn.conf*"}))
            QFile::remove(config.filePath(f));
        ASSERT_TRUE(AppPaths::writeFileAtomically(AppPaths::preferencesFile(), c.bytes));
        tessaryn::test::LogCapture log;
        {
            StorageManager store;
            EXPECT_EQ(store.settings().appLanguage, c.language);
            store.saveSettings();
        }
        StorageManager again;
        again.saveSettings();
        const QStringList aside = config.entryList({"Tessaryn.conf.*.unreadable"});
        ASSERT_EQ(aside.size(), 1);
        // One line names the file and where it was kept; nothing else is said.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Could not read the preferences file %1: it was kept as %2")
                                               .arg(AppPaths::preferencesFile(), config.filePath(aside.first()))});
        QFile kept(config.filePath(aside.first()));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        EXPECT_EQ(again.settings().appLanguage, c.language);
        EXPECT_EQ(AppPaths::preferences()->status(), QSettings::NoError);
    }
}

TEST(StorageManager, ScreenshotModeFromText)
{
    struct Case {
        QString text;
        ScreenshotMode mode;
    };
    for (const Case &c : std::vector<Case>{{"focusedWindow", ScreenshotMode::focusedWindow},
                                           {"fullScreen", ScreenshotMode::fullScreen},
                                           {"none", ScreenshotMode::none},
                                           {"None", ScreenshotMode::focusedWindow},
                                           {"FullScreen", ScreenshotMode::focusedWindow},
                                           {" none", ScreenshotMode::focusedWindow},
                                           {"", ScreenshotMode::focusedWindow}})
        EXPECT_EQ(StorageManager::screenshotModeFromText(c.text), c.mode) << c.text.toStdString();

    StorageManager store;
    store.set(&AppSettings::screenshotMode, QStringLiteral("none"));
    EXPECT_EQ(store.currentScreenshotMode(), ScreenshotMode::none);
}

TEST(StorageManager, SceneFileFallbacks)
{
    const QByteArray oneScene = R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","name":"Mine",
        "isEnabled":true,"priority":1,"appBundleIDs":[],"windowTitleKeywords":[],"domainPatterns":[],
        "outputContract":{},"allowScreenshot":true,"allowShare":false}])";
    struct Case {
        const char *name;
        QByteArray file;
        int scenes;
        QString firstName;
        bool reported;
    };
    for (const Case &c : std::vector<Case>{
             {"one scene", oneScene, 1, "Mine", false},
             {"empty array", "[]", 0, {}, false},
             {"invalid json", "[{", 5, "Slack 消息", true},
             {"inverted range", QByteArray(oneScene).replace("{}", R"({"lengthMin":30,"lengthMax":20})"), 5,
              "Slack 消息", true},
             {"object", "{}", 5, "Slack 消息", true}}) {
        SCOPED_TRACE(c.name);
        for (const QString &old : asideFiles("scenes.json"))
            QFile::remove(AppPaths::dataFolder() + "/" + old);
        writeScenes(c.file);
        test::LogCapture log;
        StorageManager store;
        ASSERT_EQ(store.scenes().size(), c.scenes);
        if (c.scenes) {
            EXPECT_EQ(store.scenes().first().name, c.firstName);
        }
        if (c.reported) {
            ASSERT_EQ(log.lines().size(), 1);
            EXPECT_TRUE(log.lines().first().startsWith("Failed to load scenes: ")) << log.joined().toStdString();
            // The unreadable file is kept, byte for byte, under another name.
            const QStringList aside = asideFiles("scenes.json");
            ASSERT_EQ(aside.size(), 1);
            QFile kept(AppPaths::dataFolder() + "/" + aside.first());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), c.file);
        } else {
            EXPECT_TRUE(log.lines().isEmpty());
            EXPECT_TRUE(asideFiles("scenes.json").isEmpty());
        }
    }
}
