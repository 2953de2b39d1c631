#pragma once

namespace tessaryn {

// Which screenshot a request takes; stored in the settings as the case name.
enum class ScreenshotMode { focusedWindow, fullScreen, none };

} // namespace tessaryn
