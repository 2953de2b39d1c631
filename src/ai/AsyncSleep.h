#pragma once

#include "model/CancellationToken.h"

#include <QCoroTask>

#include <chrono>

namespace tessaryn {

// Suspends the calling task on the main thread for the given time. Returns true when the time
// has passed, false as soon as the token is cancelled (also when it already was).
QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, CancellationToken cancel);

} // namespace tessaryn
