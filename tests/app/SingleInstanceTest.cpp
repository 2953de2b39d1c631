#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaryn;

namespace {

// Another user's copy: listens on a socket (and holds a lock file) as "nobody" and answers
// every question with "ok". Made as root, then the user is dropped before listening, so the
// socket's peer is "nobody".
const char *foreignListener = R"(
import fcntl, os, socket, sys
path, lock = sys.argv[1], sys.argv[2]
if lock != "-":
    held = os.open(lock, os.O_RDWR | os.O_CREAT, 0o600)
    fcntl.flock(held, fcntl.LOCK_EX)
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
if os.path.exists(path):
    os.unlink(path)
s.bind(path)
os.chmod(path, 0o777)
os.setgid(65534)
os.setuid(65534)
s.listen(5)
print("READY", flush=True)
while True:
    c, _ = s.accept()
    try:
        c.recv(64)
        c.sendall(b"ok\n")
    except OSError:
        pass
    c.close()
)";

struct Environment {
    QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray tmp = qgetenv("TMPDIR");
    ~Environment()
    {
        runtime.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", runtime);
        tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", tmp);
    }
};

QString displayPart()
{
    QString display = qEnvironmentVariable("DISPLAY");
    return display.replace(QLatin1Char('/'), QLatin1Char('_'));
}

bool startForeign(QProcess &process, const QString &socket, const QString &lock = QStringLiteral("-"))
{
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(foreignListener), socket, lock});
    return process.waitForReadyRead(5000) && process.readAll().contains("READY");
}

void giveToNobody(const QString &path, mode_t mode)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// Without a runtime folder of the user's, the socket goes to a folder of its own in the
// temporary folder, never to the shared one; another user's folder or listener is not trusted.
TEST(SingleInstance, OnlyTheUsersOwnFolderAndCopyAreTrusted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's folder and listener need root to be made";
    Environment saved;
    struct Row {
        const char *name;
        bool squattedFolder; // "tessaryn-<uid>" made by another user, with a listener inside
        bool runtimeFolderOfOtherUser; // XDG_RUNTIME_DIR named but another user's
        SingleInstance::Start expected;
    };
    const Row rows[] = {
        {"a listener in the shared temporary folder", false, false, SingleInstance::Start::first},
        {"XDG_RUNTIME_DIR of another user", false, true, SingleInstance::Start::first},
        {"the private folder's name taken by another user", true, false, SingleInstance::Start::unguarded},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir tmp, runtime;
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        if (row.runtimeFolderOfOtherUser) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            giveToNobody(runtime.path(), 0700);
        }
        // The runtime folder Qt itself would fall back to belongs to someone else.
        const QString qtRuntime = tmp.filePath(QStringLiteral("runtime-root"));
        QDir().mkpath(qtRuntime);
        giveToNobody(qtRuntime, 0700);
        QProcess shared;
        ASSERT_TRUE(startForeign(shared, tmp.filePath(QStringLiteral("tessaryn-") + displayPart() + QStringLiteral(".socket"))));
        const QString own = tmp.filePath(QStringLiteral("tessaryn-") + QString::number(::geteuid()));
        QProcess squatter;
        if (row.squattedFolder) {
            QDir().mkpath(own);
            ASSERT_TRUE(startForeign(squatter, own + QStringLiteral("/tessaryn-") + displayPart() + QStringLiteral(".socket")));
            giveToNobody(own, 0777);
        }

        SingleInstance instance;
        EXPECT_EQ(instance.start(1000), row.expected) << instance.problem().toStdString();
        if (row.expected == SingleInstance::Start::first) {
            EXPECT_EQ(SingleInstance::socketPath(), own + QStringLiteral("/tessaryn-") + displayPart() + QStringLiteral(".socket"));
            struct stat info {};
            ASSERT_EQ(::stat(QFile::encodeName(own).constData(), &info), 0);
            EXPECT_EQ(info.st_uid, ::geteuid());
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            EXPECT_TRUE(QFileInfo(SingleInstance::socketPath()).exists());
        } else {
            EXPECT_TRUE(instance.problem().contains(QStringLiteral("belongs to another user"))) << instance.problem().toStdString();
        }
        shared.kill();
        squatter.kill();
        shared.waitForFinished();
        squatter.waitForFinished();
    }
}

// A copy that holds the lock but answers as another user is not believed.
TEST(SingleInstance, TheAnswerOfAnotherUsersListenerIsNotBelieved)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "another user's listener needs root to be made";
    Environment saved;
    QTemporaryDir runtime;
    ::chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QString base = runtime.filePath(QStringLiteral("tessaryn-") + displayPart());
    QProcess foreign;
    ASSERT_TRUE(startForeign(foreign, base + QStringLiteral(".socket"), base + QStringLiteral(".lock")));
    {
        SingleInstance instance;
        EXPECT_EQ(instance.start(1000), SingleInstance::Start::notAnswering)
            << SingleInstance::socketPath().toStdString() << " " << instance.problem().toStdString();
        EXPECT_TRUE(QFileInfo::exists(base + QStringLiteral(".socket"))) << "the lock holder's socket stays";
    }
    foreign.kill();
    foreign.waitForFinished();

    // Its lock gone with it, this copy runs.
    SingleInstance next;
    EXPECT_EQ(next.start(1000), SingleInstance::Start::first) << next.problem().toStdString();
}
