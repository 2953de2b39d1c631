#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace tessaryn {

// One Tessaryn per user session. The copy that holds a lock in the user's private runtime
// folder runs and listens on a socket beside it; a later launch finds the lock held, asks the
// running copy over the socket to bring its dashboard forward and ends. The lock (flock) is
// released by the kernel when its holder ends, so two starts at the same instant cannot both
// win, and a copy that is busy keeps its socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Start {
        first,         // this copy holds the lock and listens: it runs
        running,       // another copy holds the lock and answered: it brought its dashboard forward
        notAnswering,  // another copy holds the lock but did not answer in time
        unguarded,     // no private folder or lock to be had: nothing guards against a second copy
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // A folder only the user can enter: $XDG_RUNTIME_DIR when it is the user's and private,
    // else "tessaryn-<uid>" in the temporary folder, made 0700 and checked to be the user's.
    // Empty when neither can be had; *why then says why.
    static QString privateRuntimeFolder(QString *why = nullptr);
    // The socket's path for this user and display (empty without a private folder).
    static QString socketPath();

    // Takes the lock and listens, or asks the copy holding it; waits up to waitMs for a busy
    // copy's answer.
    Start start(int waitMs = 10000);
    // Why the last start() came out the way it did, for the log.
    const QString &problem() const { return m_problem; }

Q_SIGNALS:
    void activationRequested();

private:
    bool tryLock(const QString &path);
    bool listen(const QString &path);
    static bool askRunningCopy(const QString &path, int timeoutMs);

    int m_lockFd = -1;
    std::unique_ptr<QLocalServer> m_server;
    QString m_problem;
};

// True when the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket &socket);

} // namespace tessaryn
