#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// Which Ollama endpoint the gateway uses.
enum class OllamaMode { cloud, local };

inline QString rawValue(OllamaMode mode)
{
    return mode == OllamaMode::local ? QStringLiteral("local") : QStringLiteral("cloud");
}

inline std::optional<OllamaMode> ollamaModeFromRaw(const QString &raw)
{
    if (raw == QLatin1String("cloud"))
        return OllamaMode::cloud;
    if (raw == QLatin1String("local"))
        return OllamaMode::local;
    return std::nullopt;
}

inline const QList<OllamaMode> &allOllamaModes()
{
    static const QList<OllamaMode> all = {OllamaMode::cloud, OllamaMode::local};
    return all;
}

} // namespace tessaryn
