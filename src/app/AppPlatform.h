#pragma once

#include "overlays/InputHUDWindowController.h"

#include <functional>
#include <memory>

namespace tessaryn {

class Accessibility;
class Clipboard;
class CredentialStore;
class GlobalKeyboard;
class InputMethodProbe;
class KeySynthesizer;
class ScreenCapture;
class SpeechEngine;
class WindowActivator;
class Workspace;

// The desktop as the composition root gets it: the Linux backends in the application, fakes
// in tests. Every reference outlives the AppState built on it.
struct AppPlatform {
    Accessibility &accessibility;
    Workspace &workspace;
    Clipboard &clipboard;
    KeySynthesizer &keys;
    ScreenCapture &screen;
    GlobalKeyboard &keyboard;
    InputMethodProbe &inputMethodProbe;
    CredentialStore &credentials; // loaded before AppState is built
    WindowActivator &windows;
    std::shared_ptr<SpeechEngine> speechEngine;
    // The caret rectangle; empty for the accessibility caret locator.
    InputHUDWindowController::CaretProvider caret = {};
    // No compositor: heads-up windows are drawn opaque.
    bool opaqueOverlays = false;
    // Test sessions freeze the heads-up animations.
    bool animatedOverlays = true;
};

} // namespace tessaryn
