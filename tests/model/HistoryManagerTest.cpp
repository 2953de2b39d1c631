#include "model/HistoryManager.h"

#include "model/AppPaths.h"
#include "model/StoredJson.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <filesystem>

using namespace tessaryn;

namespace {

HistoryEntry makeEntry(const QString &input, std::optional<QString> imagePath = std::nullopt)
{
    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = StoredDate{1000};
    e.inputText = input;
    e.outputText = QStringLiteral("answer to ") + input;
    e.outputImagePath = std::move(imagePath);
    return e;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString historyFile()
{
    return AppPaths::dataFolder() + "/history.json";
}

void writeHistory(const QList<HistoryEntry> &entries)
{
    ASSERT_TRUE(AppPaths::writeFileAtomically(
        historyFile(), StoredJson::compact(HistoryEntry::listToJson(entries))));
}

} // namespace

TEST(HistoryEntry, JsonForm)
{
    HistoryEntry bare = makeEntry("hello");
    const QJsonObject encoded = bare.toJson();
    EXPECT_EQ(encoded.keys(), (QStringList{"id", "inputText", "outputText", "retryCount", "timestamp",
                                           "wasEdited", "wasReverted"}));
    EXPECT_EQ(encoded.value("id").toString(), bare.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(encoded.value("timestamp").toDouble(), 1000.0);
    EXPECT_EQ(*HistoryEntry::fromJson(encoded), bare);

    HistoryEntry full = bare;
    full.sceneID = "S";
    full.sceneName = "邮件回复";
    full.intent = "video";
    full.appBundleID = "thunderbird";
    full.appName = "Thunderbird";
    full.windowTitle = "";
    full.outputImagePath = "history-images/X.jpg";
    full.wasEdited = true;
    full.editedText = "edited";
    full.retryCount = 2;
    EXPECT_EQ(*HistoryEntry::fromJson(full.toJson()), full);
    EXPECT_NE(full, bare);
    EXPECT_EQ(QSet<HistoryEntry>({full, bare, full}).size(), 2);

    QJsonObject nullScene = encoded;
    nullScene.insert("sceneID", QJsonValue::Null);
    nullScene.insert("unknown", 5);
    EXPECT_FALSE(HistoryEntry::fromJson(nullScene)->sceneID);

    for (const auto &[key, value] : std::vector<std::pair<QString, QJsonValue>>{
             {"retryCount", QJsonValue::Undefined}, {"retryCount", 1.5}, {"wasEdited", 0},
             {"id", "nope"}, {"timestamp", "yesterday"}, {"appName", 3}, {"inputText", QJsonValue::Null}}) {
        QJsonObject broken = encoded;
        if (value.isUndefined())
            broken.remove(key);
        else
            broken.insert(key, value);
        EXPECT_FALSE(HistoryEntry::fromJson(broken)) << key.toStdString();
    }
}

TEST(HistoryEntry, StoredTimestampsComeBackAsWritten)
{
    // Below a millisecond, far from 2001 and the smallest fraction a double holds.
    const QByteArray stored =
        R"([{"id":"5B0F4B1C-6B1E-4C2A-9F7E-0D2C3A4B5C6D","inputText":"a","outputText":"b",)"
        R"("retryCount":0,"timestamp":123.456789,"wasEdited":false,"wasReverted":false},)"
        R"({"id":"6B0F4B1C-6B1E-4C2A-9F7E-0D2C3A4B5C6D","inputText":"a","outputText":"b",)"
        R"("retryCount":0,"timestamp":1e+300,"wasEdited":false,"wasReverted":false},)"
        R"({"id":"7B0F4B1C-6B1E-4C2A-9F7E-0D2C3A4B5C6D","inputText":"a","outputText":"b",)"
        R"("retryCount":0,"timestamp":-5e-324,"wasEdited":false,"wasReverted":false}])";
    const auto list = HistoryEntry::listFromJson(*StoredJson::parse(stored));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->at(0).timestamp, StoredDate{123.456789});
    EXPECT_EQ(StoredJson::compact(HistoryEntry::listToJson(*list)), stored);
}

TEST(HistoryManager, AddTrimsToCapacityAndRemovesDroppedImages)
{
    HistoryManager history(20);
    QSignalSpy changes(&history, &HistoryManager::objectWillChange);
    QList<HistoryEntry> added;
    for (int i = 0; i < 20; ++i) {
        HistoryEntry e = makeEntry(QString::number(i));
        if (i == 0)
            e.outputImagePath = history.saveHistoryImage("oldest", e.id);
        history.addEntry(e);
        added.prepend(e);
    }
    const QString oldestImage = AppPaths::dataFolder() + "/" + *added.last().outputImagePath;
    ASSERT_TRUE(QFileInfo::exists(oldestImage));
    EXPECT_GE(changes.count(), 20);

    const HistoryEntry newest = makeEntry("newest");
    history.addEntry(newest);
    ASSERT_EQ(history.entries().size(), 20);
    EXPECT_EQ(history.entries().first(), newest);
    EXPECT_EQ(history.entries().last().inputText, "1");
    EXPECT_FALSE(QFileInfo::exists(oldestImage));

    // The file holds the same list, compact and private.
    const QByteArray stored = readAll(historyFile());
    EXPECT_FALSE(stored.contains(' ') && stored.contains("\n"));
    EXPECT_EQ(*HistoryEntry::listFromJson(QJsonDocument::fromJson(stored).array()), history.entries());
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(historyFile().toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(AppPaths::dataFolder().toStdString()).permissions(), fs::perms::owner_all);

    HistoryManager reloaded(20);
    EXPECT_EQ(reloaded.entries(), history.entries());
}

TEST(HistoryManager, LoadedOverflowIsTrimmedOnTheNextAddition)
{
    QList<HistoryEntry> stored;
    QStringList images;
    {
        HistoryManager writer(0);
        for (int i = 0; i < 25; ++i) {
            HistoryEntry e = makeEntry(QString::number(i));
            if (i >= 18) {
                e.outputImagePath = writer.saveHistoryImage(QByteArray::number(i), e.id);
                images.append(AppPaths::dataFolder() + "/" + *e.outputImagePath);
            }
            stored.append(e);
        }
    }
    writeHistory(stored);
    const QByteArray file = readAll(historyFile());
    {
        // Loading keeps what the capacity keeps; merely starting loses nothing on disk.
        HistoryManager history(20);
        EXPECT_EQ(history.entries(), stored.mid(0, 20));
    }
    EXPECT_EQ(readAll(historyFile()), file);
    for (const QString &image : images)
        EXPECT_TRUE(QFileInfo::exists(image)) << image.toStdString();

    HistoryManager history(20);
    history.addEntry(makeEntry("new"));
    ASSERT_EQ(history.entries().size(), 20);
    EXPECT_EQ(*HistoryEntry::listFromJson(*StoredJson::readFile(historyFile())), history.entries());
    EXPECT_TRUE(QFileInfo::exists(images.first())); // entry 18 stays as the twentieth
    EXPECT_EQ(images.size() - 1, 6);
    for (const QString &gone : images.mid(1))
        EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();

    // Clearing also takes the images of entries the load left out.
    writeHistory(stored);
    const QString extra = AppPaths::dataFolder() + "/" + *history.saveHistoryImage("x", stored.last().id);
    HistoryManager cleared(20);
    cleared.clearHistory();
    EXPECT_FALSE(QFileInfo::exists(extra));
}

TEST(HistoryManager, CapacityZeroAndClearing)
{
    HistoryManager zero(0);
    HistoryEntry e = makeEntry("x");
    e.outputImagePath = zero.saveHistoryImage("img", e.id);
    zero.addEntry(e);
    EXPECT_TRUE(zero.entries().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(AppPaths::dataFolder() + "/" + *e.outputImagePath));
    EXPECT_EQ(readAll(historyFile()), "[]");

    HistoryManager history(20);
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        HistoryEntry withImage = makeEntry(QString::number(i));
        withImage.outputImagePath = history.saveHistoryImage("img", withImage.id);
        files.append(AppPaths::dataFolder() + "/" + *withImage.outputImagePath);
        history.addEntry(withImage);
    }
    history.addEntry(makeEntry("no image", QString()));
    history.clearHistory();
    EXPECT_TRUE(history.entries().isEmpty());
    for (const QString &file : files)
        EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(readAll(historyFile()), "[]");
}

TEST(HistoryManager, SaveHistoryImage)
{
    test::LogCapture log;
    HistoryManager history(20);
    const QUuid id = QUuid::createUuid();
    const QByteArray notJpeg("\x00\x01 plain bytes", 14);
    const auto path = history.saveHistoryImage(notJpeg, id);
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, "history-images/" + id.toString(QUuid::WithoutBraces).toUpper() + ".jpg");
    EXPECT_EQ(readAll(AppPaths::dataFolder() + "/" + *path), notJpeg);

    // A folder in the way of the file makes the write fail.
    const QUuid blocked = QUuid::createUuid();
    QDir().mkpath(history.imagesDirectory() + "/" + StoredJson::encodeUuid(blocked) + ".jpg");
    EXPECT_FALSE(history.saveHistoryImage("x", blocked));

    // A folder removed while running is not made again here.
    ASSERT_TRUE(QDir(history.imagesDirectory()).removeRecursively());
    EXPECT_FALSE(history.saveHistoryImage("x", QUuid::createUuid()));
    EXPECT_FALSE(QFileInfo::exists(history.imagesDirectory()));

    ASSERT_EQ(log.lines().size(), 2);
    for (const QString &line : log.lines())
        EXPECT_TRUE(line.startsWith("Failed to save history image: ")) << line.toStdString();
}

TEST(HistoryManager, OnlyFilesInsideTheImagesFolderAreRemoved)
{
    QTemporaryDir outside;
    const QString precious = outside.path() + "/precious.jpg";
    ASSERT_TRUE(AppPaths::writeFileAtomically(precious, "keep me"));

    HistoryManager history(1);
    const QString images = history.imagesDirectory();
    ASSERT_TRUE(QFile::link(precious, images + "/link.jpg"));
    ASSERT_TRUE(AppPaths::writeFileAtomically(images + "/inside.jpg", "inside"));
    QDir().mkpath(images + "/folder.jpg");

    struct Case {
        const char *name;
        std::optional<QString> path;
        bool resolves;
    };
    const std::vector<Case> cases{
        {"absent", std::nullopt, false},
        {"empty", QString(), false},
        {"missing file", "history-images/gone.jpg", false},
        {"absolute outside", precious, false},
        {"relative escape", "history-images/../../../" + QDir(AppPaths::dataFolder()).relativeFilePath(precious), false},
        {"symlink to outside", "history-images/link.jpg", false},
        {"folder", "history-images/folder.jpg", false},
        {"the folder itself", "history-images", false},
        {"data file", "history.json", false},
        {"absolute inside", images + "/inside.jpg", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HistoryEntry e = makeEntry(c.name, c.path);
        EXPECT_EQ(history.imageFilePath(e).has_value(), c.resolves);
        history.addEntry(e);
        history.addEntry(makeEntry("pushes the previous one out"));
    }
    EXPECT_EQ(readAll(precious), "keep me");
    EXPECT_TRUE(QFileInfo(images + "/link.jpg").isSymLink());
    EXPECT_TRUE(QFileInfo(images + "/folder.jpg").isDir());
    EXPECT_TRUE(QFileInfo::exists(historyFile()));
    EXPECT_FALSE(QFileInfo::exists(images + "/inside.jpg"));
}

TEST(HistoryManager, LinkedImagesFolderIsLeftAlone)
{
    QTemporaryDir outside;
    const QString precious = outside.path() + "/precious.jpg";
    ASSERT_TRUE(AppPaths::writeFileAtomically(precious, "keep me"));
    namespace fs = std::filesystem;
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                      | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(outside.path().toStdString(), open);
    ASSERT_TRUE(QDir().mkpath(AppPaths::dataFolder()));
    ASSERT_TRUE(QFile::link(outside.path(), AppPaths::dataFolder() + "/history-images"));
    writeHistory({makeEntry("relative", "history-images/precious.jpg"), makeEntry("absolute", precious)});

    test::LogCapture log;
    HistoryManager history(1);
    EXPECT_EQ(log.lines().size(), 1) << log.joined().toStdString();
    EXPECT_TRUE(log.contains("symbolic link"));
    EXPECT_EQ(fs::status(outside.path().toStdString()).permissions(), open);

    history.addEntry(makeEntry("trims both"));
    history.clearHistory();
    EXPECT_EQ(readAll(precious), "keep me");
    EXPECT_FALSE(history.saveHistoryImage("image", QUuid::createUuid()));
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{"precious.jpg"});
    EXPECT_EQ(fs::status(outside.path().toStdString()).permissions(), open);
}

TEST(HistoryManager, UnreadableFileIsReportedAndKeptAside)
{
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    QJsonObject noRetry = makeEntry("a").toJson();
    noRetry.remove("retryCount");
    for (const Case &c : std::vector<Case>{{"not an array", R"({"entries":[]})"},
                                           {"missing retryCount", StoredJson::compact(QJsonArray{noRetry})},
                                           {"not json", "[{"}}) {
        SCOPED_TRACE(c.name);
        for (const QString &f : QDir(AppPaths::dataFolder()).entryList({"history.json.*"}))
            QFile::remove(AppPaths::dataFolder() + "/" + f);
        ASSERT_TRUE(AppPaths::writeFileAtomically(historyFile(), c.bytes));
        test::LogCapture log;
        HistoryManager history(20);
        EXPECT_TRUE(history.entries().isEmpty());
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines().first().startsWith("Failed to load history: "));

        history.addEntry(makeEntry("after"));
        const QStringList aside = QDir(AppPaths::dataFolder()).entryList({"history.json.*.unreadable"});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readAll(AppPaths::dataFolder() + "/" + aside.first()), c.bytes);
        EXPECT_EQ(HistoryManager(20).entries().size(), 1);
    }
}

TEST(HistoryManager, FailedSaveKeepsTheListInMemory)
{
    HistoryManager history(20);
    QDir().mkpath(historyFile()); // a folder where the file should be
    test::LogCapture log;
    history.addEntry(makeEntry("kept"));
    EXPECT_EQ(history.entries().size(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith("Failed to save history: "));
}

TEST(HistoryManager, EntriesChangedFollowsEveryChangeWithTheNewList)
{
    HistoryManager manager(2);
    qsizetype seen = -1;
    int signals_ = 0;
    QObject::connect(&manager, &HistoryManager::entriesChanged, [&] {
        ++signals_;
        seen = manager.entries().size();
    });
    manager.addEntry(makeEntry(QStringLiteral("one")));
    EXPECT_EQ(signals_, 1);
    EXPECT_EQ(seen, 1);
    manager.addEntry(makeEntry(QStringLiteral("two")));
    manager.addEntry(makeEntry(QStringLiteral("three"))); // trimmed to two: still one signal
    EXPECT_EQ(signals_, 3);
    EXPECT_EQ(seen, 2);
    manager.clearHistory();
    EXPECT_EQ(signals_, 4);
    EXPECT_EQ(seen, 0);
}

TEST(HistoryManager, EntriesBeyondTheCapacityGiveOnlyTheirImages)
{
    // The entries past the capacity are not decoded: only the image each names is taken, and
    // text that merely looks like an image member inside another field is not one.
    QList<HistoryEntry> stored;
    QString named, decoy;
    {
        HistoryManager writer(0);
        for (int i = 0; i < 4; ++i)
            stored.append(makeEntry(QString::number(i)));
        stored[3].outputImagePath = writer.saveHistoryImage("named", stored[3].id);
        named = AppPaths::dataFolder() + "/" + *stored[3].outputImagePath;
        const QUuid decoyId = QUuid::createUuid();
        decoy = AppPaths::dataFolder() + "/" + *writer.saveHistoryImage("decoy", decoyId);
        stored[2].inputText = QStringLiteral("\",\"outputImagePath\":\"history-images/%1.jpg\"}")
                                  .arg(StoredJson::encodeUuid(decoyId));
        stored[2].windowTitle = QStringLiteral("C:\\"); // a backslash before the closing quote
        stored[3].appName = QStringLiteral("\\\"quoted\\\"");
    }
    writeHistory(stored);
    {
        HistoryManager history(2);
        EXPECT_EQ(history.entries(), stored.mid(0, 2));
        history.addEntry(makeEntry("new"));
    }
    EXPECT_FALSE(QFileInfo::exists(named));
    EXPECT_TRUE(QFileInfo::exists(decoy));

    // A list broken past the capacity is still reported, as before.
    QByteArray broken = StoredJson::compact(HistoryEntry::listToJson(stored));
    broken.insert(broken.lastIndexOf('}'), ",");
    ASSERT_TRUE(AppPaths::writeFileAtomically(historyFile(), broken));
    test::LogCapture log;
    HistoryManager history(2);
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_TRUE(log.contains("Failed to load history: "));
}
