#include "model/AppPaths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <filesystem>

using namespace tessaryn;

TEST(AppPaths, FoldersFollowXdgAndFilesArePrivate)
{
    EXPECT_EQ(AppPaths::dataFolder(), qEnvironmentVariable("XDG_DATA_HOME") + "/Tessaryn");
    EXPECT_EQ(AppPaths::preferencesFile(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + "/Tessaryn/Tessaryn.conf");

    const QString path = AppPaths::dataFolder() + "/sub/file.json";
    QString error;
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, "first", &error)) << error.toStdString();
    ASSERT_TRUE(AppPaths::writeFileAtomically(path, "second", &error));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "second");
    namespace fs = std::filesystem;
    EXPECT_EQ(fs::status(path.toStdString()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status((AppPaths::dataFolder() + "/sub").toStdString()).permissions(), fs::perms::owner_all);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(AppPaths::dataFolder() + "/sub").entryList(QDir::Files).size(), 1);
}

TEST(AppPaths, WriteIntoUnwritablePlaceFails)
{
    QString error;
    EXPECT_FALSE(AppPaths::writeFileAtomically("/proc/tessaryn-nope/file", "x", &error));
    EXPECT_FALSE(error.isEmpty());
}
