#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// The model catalogue of every provider the gateway talks to. The raw value is the identifier
// sent to the provider; the display name appears in log lines.
enum class PollinationsModel {
    openai,
    mistral,
    gemini,
    deepseek,
    nvidiaNemotron,
    glmTextFlash,
    glmVision,
    glmVisionFlash,
    zimage,
    flux,
    turbo,
};

QString rawValue(PollinationsModel model);
QString displayName(PollinationsModel model);
// Exact, case-sensitive match of a raw value.
std::optional<PollinationsModel> pollinationsModelFromRaw(const QString &raw);
const QList<PollinationsModel> &allPollinationsModels();

// Which chat request serves a model.
bool isGLMModel(PollinationsModel model);

inline size_t qHash(PollinationsModel model, size_t seed = 0)
{
    return qHash(rawValue(model), seed);
}

} // namespace tessaryn
