#pragma once

#include <QUrl>

#include <functional>
#include <optional>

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
    std::function<void(bool enabled)> showHotkeyStatus = {};
    // The donation page; absent: the address this build was made with (often none).
    std::optional<QUrl> donateUrl = std::nullopt;
};

} // namespace tessaryn
