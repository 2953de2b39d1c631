#pragma once

#include <QObject>

#include <functional>
#include <memory>

namespace tessaryn {

// Shared state behind a token; emits cancelled() once.
class CancellationState : public QObject {
    Q_OBJECT
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel();

Q_SIGNALS:
    void cancelled();

private:
    bool m_cancelled = false;
};

// A cancellation token for one processing task. Copies share one state: cancelling any copy
// cancels them all. Used on the main thread.
class CancellationToken {
public:
    CancellationToken();

    void cancel() const;
    bool isCancelled() const;

    // Runs fn once when the token is cancelled, in the thread of context (immediately when it
    // is already cancelled). Disconnect the returned connection to stop waiting.
    QMetaObject::Connection onCancel(QObject *context, std::function<void()> fn) const;

    bool operator==(const CancellationToken &other) const { return m_state == other.m_state; }

private:
    std::shared_ptr<CancellationState> m_state;
};

} // namespace tessaryn
