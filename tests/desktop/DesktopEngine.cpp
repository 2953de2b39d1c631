#include "DesktopEngine.h"

#include "model/AppSettings.h"

#include <chrono>
#include <cstdio>

namespace tessaryn::test {

DesktopEngine::DesktopEngine()
{
    for (const char *path : {chatPath, "/nvidia/v1/chat/completions"})
        server.on("POST", path, Reply::chat(QStringLiteral("ANSWER")));
    capturer.screenshotMode = ScreenshotMode::none;
    hotkeys.stateMachine = &machine;
}

bool DesktopEngine::start()
{
    if (!desktop.start())
        return false;
    try {
        hotkeys.start();
    } catch (const TessarynError &e) {
        std::fprintf(stderr, "hotkeys: %s\n", e.what());
        return false;
    }
    return true;
}

double DesktopEngine::now() const
{
    if (fixedClock)
        return *fixedClock;
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool DesktopEngine::waitForState(InputState::Kind kind, int timeoutMs)
{
    return waitUntil([&] { return machine.currentState().is(kind); }, timeoutMs);
}

} // namespace tessaryn::test
