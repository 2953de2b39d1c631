#pragma once

#include <QString>

#include <optional>

namespace tessaryn {

// The user's provider keys as the gateway takes them.
struct ProviderKeys {
    std::optional<QString> pollinationsApiKey;
    std::optional<QString> ollamaCloudApiKey;
    std::optional<QString> ollamaLocalApiKey;
    std::optional<QString> nvidiaApiKey;
};

} // namespace tessaryn
