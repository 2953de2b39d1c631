#include "ai/AsyncSleep.h"

#include <QCoroSignal>
#include <QTimer>

namespace tessaryn {

QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return false;
    QTimer timer;
    timer.setSingleShot(true);
    // The pauses of the roads are part of what the user waits for: a coarse timer may fire
    // up to 5 % late (5 ms of a 100 ms pause).
    timer.setTimerType(Qt::PreciseTimer);
    // A cancel restarts the timer at zero, so the wait ends on the next turn of the loop.
    const QMetaObject::Connection connection = cancel.onCancel(&timer, [&timer] { timer.start(0); });
    timer.start(duration);
    co_await qCoro(&timer, &QTimer::timeout);
    QObject::disconnect(connection);
    co_return !cancel.isCancelled();
}

} // namespace tessaryn
