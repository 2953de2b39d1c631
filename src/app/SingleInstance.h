#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace tessaryn {

// One Tessaryn per user session: the first launch listens on a socket in the user's private
// runtime folder; a later launch finds it, asks the running one to bring its dashboard forward
// and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket's path for this user and display.
    static QString socketPath();

    // True when another copy answered (it was asked to show its dashboard).
    static bool notifyRunning(int timeoutMs = 1000);
    // Starts listening; false when the socket cannot be made.
    bool listen();

Q_SIGNALS:
    void activationRequested();

private:
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace tessaryn
