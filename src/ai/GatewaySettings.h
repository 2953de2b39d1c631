#pragma once

#include "model/ProviderKeys.h"
#include "model/TrimmedText.h"

#include <QString>

#include <optional>

namespace tessaryn {

class PollinationsService;
class StorageManager;
struct AppSettings;

// How the settings and the keys reach the provider gateway: one operation for start-up and for
// every dashboard page that changes a provider setting.
class GatewaySettings {
public:
    // Text trimmed of white space and line breaks; nothing when that leaves it empty.
    static std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
    {
        return tessaryn::trimmedOrNone(text);
    }

    // Writes the provider switches, addresses, models, modes and keys into the gateway (keys
    // trimmed, a blank one as none; the NVIDIA key only while NVIDIA Local is on; the Ollama
    // mode trimmed, local only for "local"; quality only for exactly "quality"), then orders
    // its vision models for the preference.
    static void apply(PollinationsService &gateway, const AppSettings &settings,
                      const ProviderKeys &keys);

    // At most one of custom Pollinations, NVIDIA Local and Ollama Vision stays on, in this
    // order of precedence; the settings are saved once when something changed. True then.
    static bool reconcileVisionProviders(StorageManager &storage);
};

} // namespace tessaryn
