#include "ai/GatewaySettings.h"

#include "ai/PollinationsService.h"
#include "model/AppSettings.h"
#include "model/StorageManager.h"

namespace tessaryn {

void GatewaySettings::apply(PollinationsService &gateway, const AppSettings &s,
                            const ProviderKeys &keys)
{
    gateway.pollinationsCustomEnabled = s.enableCustomPollinations;
    gateway.pollinationsBaseURLOverride =
        PollinationsService::normalizedPollinationsBaseURL(s.pollinationsBaseURL);
    gateway.pollinationsImageModelOverride =
        PollinationsService::normalizedModelOverride(s.pollinationsImageModel);
    gateway.pollinationsVisionModelOverride =
        PollinationsService::normalizedModelOverride(s.pollinationsVisionModel);
    gateway.pollinationsApiKey = trimmedOrNone(keys.pollinationsApiKey);
    gateway.ollamaEnabled = s.enableOllamaVision;
    gateway.ollamaMode = s.ollamaMode.trimmed() == QLatin1String("local") ? OllamaMode::local
                                                                          : OllamaMode::cloud;
    gateway.ollamaCloudModel = trimmedOrNone(s.ollamaCloudModel);
    gateway.ollamaCloudApiKey = trimmedOrNone(keys.ollamaCloudApiKey);
    gateway.ollamaLocalModel = trimmedOrNone(s.ollamaLocalModel);
    gateway.ollamaLocalEndpoint = trimmedOrNone(s.ollamaLocalEndpoint);
    gateway.ollamaLocalApiKey = trimmedOrNone(keys.ollamaLocalApiKey);
    gateway.nvidiaEnabled = s.enableNvidiaLocal;
    gateway.nvidiaApiKey = s.enableNvidiaLocal ? trimmedOrNone(keys.nvidiaApiKey) : std::nullopt;
    gateway.nvidiaThinkEnabled = s.enableNvidiaThink;
    gateway.visionModelPreference = s.visionModelPreference == QLatin1String("quality")
                                        ? VisionModelPreference::quality
                                        : VisionModelPreference::speed;
    gateway.rebuildVisionModels();
}

bool GatewaySettings::reconcileVisionProviders(StorageManager &storage)
{
    bool changed = false;
    if (storage.settings().enableCustomPollinations) {
        if (storage.settings().enableOllamaVision || storage.settings().enableNvidiaLocal) {
            storage.set(&AppSettings::enableOllamaVision, false);
            storage.set(&AppSettings::enableNvidiaLocal, false);
            changed = true;
        }
    } else if (storage.settings().enableNvidiaLocal && storage.settings().enableOllamaVision) {
        storage.set(&AppSettings::enableOllamaVision, false);
        changed = true;
    }
    if (changed)
        storage.saveSettings();
    return changed;
}

} // namespace tessaryn
