#include "ai/PollinationsModel.h"

namespace tessaryn {

namespace {

struct CatalogueEntry {
    PollinationsModel model;
    const char *raw;
    const char *display;
};

constexpr CatalogueEntry catalogue[] = {
    {PollinationsModel::openai, "openai", "OpenAI"},
    {PollinationsModel::mistral, "mistral", "Mistral"},
    {PollinationsModel::gemini, "gemini", "Gemini"},
    {PollinationsModel::deepseek, "deepseek", "DeepSeek"},
    {PollinationsModel::nvidiaNemotron, "nvidia/nemotron-nano-12b-v2-vl", "NVIDIA Nemotron Nano 12B VL"},
    {PollinationsModel::glmTextFlash, "glm-4-flash-250414", "GLM 4 Flash 250414"},
    {PollinationsModel::glmVision, "glm-4.6v-flash", "GLM 4.6V Flash"},
    {PollinationsModel::glmVisionFlash, "glm-4v-flash", "GLM 4V Flash"},
    {PollinationsModel::zimage, "zimage", "ZImage"},
    {PollinationsModel::flux, "flux", "Flux"},
    {PollinationsModel::turbo, "turbo", "Turbo"},
};

const CatalogueEntry &entry(PollinationsModel model)
{
    return catalogue[static_cast<int>(model)];
}

} // namespace

QString rawValue(PollinationsModel model)
{
    return QString::fromLatin1(entry(model).raw);
}

QString displayName(PollinationsModel model)
{
    return QString::fromLatin1(entry(model).display);
}

std::optional<PollinationsModel> pollinationsModelFromRaw(const QString &raw)
{
    for (const CatalogueEntry &e : catalogue)
        if (raw == QLatin1String(e.raw))
            return e.model;
    return std::nullopt;
}

const QList<PollinationsModel> &allPollinationsModels()
{
    static const QList<PollinationsModel> all = [] {
        QList<PollinationsModel> list;
        for (const CatalogueEntry &e : catalogue)
            list.append(e.model);
        return list;
    }();
    return all;
}

bool isGLMModel(PollinationsModel model)
{
    return model == PollinationsModel::glmTextFlash || model == PollinationsModel::glmVision
        || model == PollinationsModel::glmVisionFlash;
}

} // namespace tessaryn
