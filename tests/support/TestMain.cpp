// Test entry point: a Qt application (offscreen unless the environment says otherwise) and
// private XDG folders for every test, so no test ever touches the user's real files.
#include <QApplication>
#include <QEvent>
#include <QThreadPool>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// Under LeakSanitizer, every library stays loaded until the process ends, so memory a library
// keeps in its globals is still reachable at the leak check and a leak inside a library carries
// its name. Mesa's software GL driver, for one, is unloaded when the last GL window closes and
// its cached state was then reported as leaked from an unknown module.
extern "C" int dlclose(void *)
{
    return 0;
}
#endif

namespace {

// Lets what a test cancelled on its way out finish before the next test or the process end:
// a cancelled wait resumes on the next turn of the loop and then unwinds its coroutines, and
// work handed to the global pool (image encoding) posts its result back.
void drainLeftoverWork()
{
    for (int turn = 0; turn < 10; ++turn) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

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
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        drainLeftoverWork();
        m_dir.reset();
    }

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
    drainLeftoverWork();
    return result;
}
