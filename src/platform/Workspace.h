#pragma once

#include "platform/FrontmostApplication.h"

#include <optional>

namespace tessaryn {

// The window system's view of which application is in front. Main thread.
class Workspace {
public:
    virtual ~Workspace() = default;

    // The application of the active window; nothing when no window is active or the window
    // system cannot be reached.
    virtual std::optional<FrontmostApplication> frontmostApplication() = 0;

    // Whether the active window belongs to this process.
    virtual bool isSelfActive() = 0;
};

} // namespace tessaryn
