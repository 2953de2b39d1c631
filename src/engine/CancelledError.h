#pragma once

#include <stdexcept>

namespace tessaryn {

// Raised inside a processing task when its cancellation token fired during a pause.
class CancelledError : public std::runtime_error {
public:
    CancelledError()
        : std::runtime_error("cancelled")
    {
    }
};

} // namespace tessaryn
