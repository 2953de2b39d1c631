#include "support/FakeMainQueue.h"

namespace tessaryn::test {

QCoro::Task<bool> FakeMainQueue::pause(std::chrono::milliseconds time, CancellationToken token)
{
    const int ms = int(time.count());
    pauses.append(ms);
    const double end = m_nowMs + qMax(0, ms);
    // Scheduled actions run at their time; a cancellation among them ends the pause early.
    while (!m_scheduled.empty() && m_scheduled.begin()->first <= end) {
        auto node = m_scheduled.extract(m_scheduled.begin());
        m_nowMs = qMax(m_nowMs, node.key());
        node.mapped()();
        if (token.isCancelled())
            break;
    }
    if (!token.isCancelled())
        m_nowMs = end;
    co_await nextTurn();
    co_return !token.isCancelled();
}

int FakeMainQueue::runOneTurn()
{
    const size_t n = m_blocks.size();
    for (size_t i = 0; i < n; ++i) {
        auto block = std::move(m_blocks.front());
        m_blocks.pop_front();
        block();
    }
    return int(n);
}

void FakeMainQueue::runUntilIdle(int maxTurns)
{
    for (int i = 0; i < maxTurns && !m_blocks.empty(); ++i)
        runOneTurn();
}

} // namespace tessaryn::test
