#include "engine/MainQueue.h"

#include "engine/Pause.h"

namespace tessaryn {

QtMainQueue::QtMainQueue(QObject *receiver)
    : m_receiver(receiver)
{
}

void QtMainQueue::post(std::function<void()> block)
{
    if (!m_receiver)
        return;
    QMetaObject::invokeMethod(m_receiver, std::move(block), Qt::QueuedConnection);
}

QCoro::Task<bool> QtMainQueue::pause(std::chrono::milliseconds time, CancellationToken token)
{
    co_return co_await Pause::wait(time, token);
}

} // namespace tessaryn
