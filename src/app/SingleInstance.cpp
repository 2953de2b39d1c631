#include "app/SingleInstance.h"

#include "model/AppPaths.h"
#include "model/Log.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace tessaryn {

namespace {
const QByteArray request = "show\n";
const QByteArray answer = "ok\n";
} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QString display = qEnvironmentVariable("DISPLAY");
    display.replace(QLatin1Char('/'), QLatin1Char('_'));
    return folder + QStringLiteral("/tessaryn-") + display + QStringLiteral(".socket");
}

bool SingleInstance::notifyRunning(int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(request);
    socket.flush();
    if (!socket.waitForReadyRead(timeoutMs))
        return false;
    return socket.readAll().startsWith(answer);
}

bool SingleInstance::listen()
{
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    // A socket left by a copy that ended without removing it answers nobody.
    if (!m_server->listen(path)) {
        QLocalServer::removeServer(path);
        if (!m_server->listen(path)) {
            Log::line(QStringLiteral("[App] Cannot listen for a second launch: ")
                      + m_server->errorString());
            return false;
        }
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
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
