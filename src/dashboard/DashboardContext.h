#pragma once

#include <functional>

namespace tessaryn {

class StorageManager;
class HotkeyManager;
class ContextCapturer;
class HistoryManager;
class PollinationsService;
class CloneService;
class CredentialStore;
class PermissionProbe;

// The services the dashboard reaches, owned by the composition root, which outlives every
// dashboard window. Any pointer may be null in tests that do not need that service.
struct DashboardContext {
    StorageManager *storageManager = nullptr;
    HotkeyManager *hotkeyManager = nullptr;
    ContextCapturer *contextCapturer = nullptr;
    HistoryManager *historyManager = nullptr;
    PollinationsService *pollinationsService = nullptr;
    CloneService *cloneService = nullptr;
    CredentialStore *credentialStore = nullptr;
    PermissionProbe *permissionProbe = nullptr;
    // Shows the hotkeys on/off notice; it lives with the other heads-up windows.
    std::function<void(bool enabled)> showHotkeyStatus;
};

} // namespace tessaryn
