#pragma once

#include "model/CancellationToken.h"

#include <QCoroTask>

namespace tessaryn {

// Suspensions of main-thread tasks; the event loop keeps running meanwhile.
class Pause {
public:
    // Waits ms milliseconds, or until the token fires. True when the full time passed.
    static QCoro::Task<bool> wait(int ms, CancellationToken token = {});
    // Waits like wait(), and throws CancelledError when the token fired before or during it.
    static QCoro::Task<void> orThrow(int ms, CancellationToken token);
};

} // namespace tessaryn
