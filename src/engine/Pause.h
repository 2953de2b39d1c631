#pragma once

#include "model/CancellationToken.h"

#include <QCoroTask>

#include <chrono>

namespace tessaryn {

// Suspensions of main-thread tasks; the event loop keeps running meanwhile. Negative times
// count as zero.
class Pause {
public:
    // Waits the time, or until the token fires. True when the full time passed.
    static QCoro::Task<bool> wait(std::chrono::milliseconds time, CancellationToken token = {});
    // Waits like wait(), and throws CancelledError when the token fired before or during it.
    static QCoro::Task<void> orThrow(std::chrono::milliseconds time, CancellationToken token);
};

} // namespace tessaryn
