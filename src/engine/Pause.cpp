#include "engine/Pause.h"

#include "engine/CancelledError.h"

#include <QCoroSignal>
#include <QTimer>

#include <memory>

namespace tessaryn {

QCoro::Task<bool> Pause::wait(int ms, CancellationToken token)
{
    if (token.isCancelled())
        co_return false;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    bool cancelled = false;
    const auto connection = token.onCancel(timer.get(), [&cancelled, t = timer.get()] {
        cancelled = true;
        t->start(0); // fire at the next turn of the event loop
    });
    timer->start(qMax(0, ms));
    co_await qCoro(timer.get(), &QTimer::timeout);
    QObject::disconnect(connection);
    co_return !cancelled;
}

QCoro::Task<void> Pause::orThrow(int ms, CancellationToken token)
{
    const bool completed = co_await wait(ms, token);
    if (!completed)
        throw CancelledError();
}

} // namespace tessaryn
