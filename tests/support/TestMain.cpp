// Test entry point: a Qt application (offscreen unless the environment says otherwise) and
// private XDG folders for every test, so no test ever touches the user's real files.
#include <QApplication>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

class PrivateFoldersPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo &) override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QByteArray base = m_dir->path().toUtf8();
        qputenv("XDG_CONFIG_HOME", base + "/config");
        qputenv("XDG_DATA_HOME", base + "/data");
        qputenv("XDG_CACHE_HOME", base + "/cache");
    }
    void OnTestEnd(const ::testing::TestInfo &) override { m_dir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application itself must not see the user's folders either.
    QTemporaryDir startupDir;
    qputenv("XDG_CONFIG_HOME", startupDir.path().toUtf8() + "/config");
    qputenv("XDG_DATA_HOME", startupDir.path().toUtf8() + "/data");
    qputenv("XDG_CACHE_HOME", startupDir.path().toUtf8() + "/cache");

    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PrivateFoldersPerTest);
    const int result = RUN_ALL_TESTS();
    // Work handed to the global pool (image encoding) ends before the process does.
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
