#pragma once

#include "RealDesktop.h"

#include "ai/AdaptivePromptLearner.h"
#include "ai/PollinationsService.h"
#include "ai/SceneRouter.h"
#include "ai/TessarynAIService.h"
#include "engine/ContextCapturer.h"
#include "engine/HotkeyManager.h"
#include "engine/InputStateMachine.h"
#include "engine/OutputWriter.h"
#include "engine/WindowVideoRecorder.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "platform/ime/DBusInputMethodProbe.h"
#include "platform/x11/X11GlobalKeyboard.h"
#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"

namespace tessaryn::test {

// The interaction engine wired on the real desktop as the application wires it, with the
// loopback server standing in for the model service and a clock the test may set.
struct DesktopEngine {
    static constexpr const char *chatPath = "/pollinations/v1/chat/completions";

    LoopbackServer server;
    RealDesktop desktop;
    DBusInputMethodProbe ime;
    ContextCapturer capturer{desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys,
                             desktop.screen};
    PollinationsService service{QStringLiteral("pk-default-1234"), QStringLiteral("glm-key-5678"), std::nullopt,
                                QStringLiteral("nv-builtin-9012"), loopbackEndpoints(server), roadTimings()};
    SceneRouter router;
    TessarynAIService ai{service, router};
    OutputWriter writer{desktop.accessibility, desktop.workspace, desktop.clipboard, desktop.keys};
    HistoryManager history{20};
    StorageManager storage;
    AdaptivePromptLearner learner{storage, service, history};
    WindowVideoRecorder recorder{capturer};
    InputStateMachine machine{capturer, ai, writer, history, storage, learner, recorder,
                              desktop.accessibility, ime, desktop.keys};
    X11GlobalKeyboard keyboard;
    std::optional<double> fixedClock; // seconds; the steady clock while unset
    HotkeyManager hotkeys{keyboard, desktop.workspace, [this] { return now(); }};

    DesktopEngine();
    // Connects to the accessibility bus and starts the hotkeys; false (printed) on failure.
    bool start();
    double now() const;
    bool waitForState(InputState::Kind kind, int timeoutMs = 5000);
};

} // namespace tessaryn::test
