#include "engine/Pause.h"

#include "ai/AsyncSleep.h"
#include "engine/CancelledError.h"

#include <algorithm>
#include <chrono>

namespace tessaryn {

QCoro::Task<bool> Pause::wait(std::chrono::milliseconds time, CancellationToken token)
{
    // (A timer started with a negative time never fires.)
    co_return co_await sleepFor(std::max(time, std::chrono::milliseconds::zero()), token);
}

QCoro::Task<void> Pause::orThrow(std::chrono::milliseconds time, CancellationToken token)
{
    const bool completed = co_await wait(time, token);
    if (!completed)
        throw CancelledError();
}

} // namespace tessaryn
