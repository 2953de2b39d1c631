#pragma once

#include "model/CancellationToken.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>

namespace tessaryn {

// The main thread's ordered queue of short blocks, and the pauses of the interaction roads.
// Blocks run one turn later, in the order they were posted. Tests replace it with a queue
// they step one turn at a time and a virtual clock.
class MainQueue {
public:
    virtual ~MainQueue() = default;

    virtual void post(std::function<void()> block) = 0;
    // Waits the time or until the token fires; true when the full time passed.
    virtual QCoro::Task<bool> pause(std::chrono::milliseconds time, CancellationToken token) = 0;

    // co_await queue.nextTurn(): the coroutine goes on in a block posted now, so every block
    // posted before it has run by then.
    struct NextTurn {
        MainQueue *queue;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const
        {
            queue->post([handle] { handle.resume(); });
        }
        void await_resume() const noexcept {}
    };
    NextTurn nextTurn() { return NextTurn{this}; }
};

// The queue of the Qt event loop: queued calls on one receiver (Qt keeps them in order).
class QtMainQueue : public MainQueue {
public:
    explicit QtMainQueue(QObject *receiver);

    void post(std::function<void()> block) override;
    QCoro::Task<bool> pause(std::chrono::milliseconds time, CancellationToken token) override;

private:
    QPointer<QObject> m_receiver;
};

} // namespace tessaryn
