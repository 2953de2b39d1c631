#include "app/SingleInstance.h"

#include "model/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaryn {

namespace {
const QByteArray request = "show\n";
const QByteArray answer = "ok\n";

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens a folder without following a link and checks that it is this user's. With
// makePrivate a group or world permission is taken away; without, it disqualifies.
bool checkFolder(const QString &path, bool makePrivate, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *why = QStringLiteral("%1 cannot be opened as a folder: %2").arg(path, systemError());
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok)
        *why = QStringLiteral("%1 cannot be read: %2").arg(path, systemError());
    else if (info.st_uid != ::geteuid()) {
        *why = QStringLiteral("%1 belongs to another user").arg(path);
        ok = false;
    } else if ((info.st_mode & 077) != 0) {
        if (!makePrivate) {
            *why = QStringLiteral("%1 is open to other users").arg(path);
            ok = false;
        } else if (::fchmod(fd, 0700) != 0) {
            *why = QStringLiteral("%1 cannot be made private: %2").arg(path, systemError());
            ok = false;
        }
    }
    ::close(fd);
    return ok;
}

QString lockPath(const QString &folder)
{
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder + QStringLiteral("/tessaryn-") + display + QStringLiteral(".lock");
}
} // namespace

bool peerIsThisUser(const QLocalSocket &socket)
{
    struct ucred peer {};
    socklen_t length = sizeof(peer);
    const auto fd = socket.socketDescriptor();
    if (fd < 0 || ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return false;
    return peer.uid == ::geteuid();
}

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    m_server.reset();
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::privateRuntimeFolder(QString *why)
{
    QString problem;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && checkFolder(runtime, false, &problem))
        return QDir::cleanPath(runtime);

    // A folder of our own in the shared temporary folder; its sticky bit keeps others from
    // replacing it once it is ours.
    const QString own = QDir::tempPath() + QStringLiteral("/tessaryn-") + QString::number(::geteuid());
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        problem = QStringLiteral("%1 cannot be made: %2").arg(own, systemError());
    } else if (checkFolder(own, true, &problem)) {
        return own;
    }
    if (why)
        *why = problem;
    return {};
}

QString SingleInstance::socketPath()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return {};
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder + QStringLiteral("/tessaryn-") + display + QStringLiteral(".socket");
}

SingleInstance::Start SingleInstance::start(int waitMs)
{
    m_problem.clear();
    QString why;
    const QString folder = privateRuntimeFolder(&why);
    if (folder.isEmpty()) {
        m_problem = QStringLiteral("no private runtime folder: ") + why;
        return Start::unguarded;
    }
    const QString lock = lockPath(folder);
    const QString socket = socketPath();
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_problem = QStringLiteral("the lock %1 cannot be opened: %2").arg(lock, systemError());
            return Start::unguarded;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            // Only the lock's holder listens: a socket found now was left by a copy that ended.
            QLocalServer::removeServer(socket);
            if (!listen(socket))
                m_problem = QStringLiteral("Cannot listen for a second launch: ") + m_server->errorString();
            return Start::first;
        }
        ::close(fd);
        if (askRunningCopy(socket, int(qMax<qint64>(deadline.remainingTime(), 0))))
            return Start::running;
        if (deadline.hasExpired()) {
            m_problem = QStringLiteral("the running copy did not answer within %1 s").arg(waitMs / 1000.0);
            return Start::notAnswering;
        }
        // The holder has not begun to listen yet, or has just ended: look again.
        QThread::msleep(50);
    }
}

bool SingleInstance::askRunningCopy(const QString &path, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(qMin(timeoutMs, 500)))
        return false;
    // Only this user's copy is believed.
    if (!peerIsThisUser(socket))
        return false;
    socket.write(request);
    socket.flush();
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray received;
    while (!received.contains('\n')) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 0))))
            return false;
        received += socket.readAll();
    }
    return received.startsWith(answer);
}

bool SingleInstance::listen(const QString &path)
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path))
        return false;
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            if (!peerIsThisUser(*socket)) {
                socket->disconnectFromServer();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().startsWith(request))
                    return;
                socket->write(answer);
                socket->flush();
                Q_EMIT activationRequested();
            });
        }
    });
    return true;
}

} // namespace tessaryn
