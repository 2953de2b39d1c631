#include "engine/Pause.h"

#include "ai/AsyncSleep.h"
#include "engine/CancelledError.h"

#include <chrono>

namespace tessaryn {

QCoro::Task<bool> Pause::wait(int ms, CancellationToken token)
{
    // (A timer started with a negative time never fires.)
    co_return co_await sleepFor(std::chrono::milliseconds(qMax(0, ms)), token);
}

QCoro::Task<void> Pause::orThrow(int ms, CancellationToken token)
{
    const bool completed = co_await wait(ms, token);
    if (!completed)
        throw CancelledError();
}

} // namespace tessaryn
