#include "dashboard/GeneralPageModel.h"

#include "ai/PollinationsService.h"
#include "model/StorageManager.h"

namespace tessaryn {

namespace {

QList<TextPair> generalTexts()
{
    return {
        {"visionTitle", QStringLiteral("Vision Preference"), QStringLiteral("视觉偏好")},
        {"speed", QStringLiteral("Speed"), QStringLiteral("速度优先")},
        {"quality", QStringLiteral("Quality"), QStringLiteral("质量优先")},
        {"visionCaption", QStringLiteral("Prioritize speed or quality for vision models"),
         QStringLiteral("选择视觉模型的速度或质量优先级")},
        {"visionWarning", QStringLiteral("Fast model quality is currently lower."), QStringLiteral("高速模型目前效果不佳")},
        {"thinkTitle", QStringLiteral("Think"), QStringLiteral("思考")},
        {"thinkSubtitle", QStringLiteral("Use /think for vision replies"), QStringLiteral("视觉回复时使用 /think")},
        {"memoryTitle", QStringLiteral("Local Memory"), QStringLiteral("本地记忆")},
        {"memorySubtitle", QStringLiteral("Record phrases locally"), QStringLiteral("本地记录短语")},
        {"shareTitle", QStringLiteral("Share Improvements"), QStringLiteral("分享改进")},
        {"shareSubtitle", QStringLiteral("Help improve products"), QStringLiteral("帮助改进产品")},
        {"enhanceTitle", QStringLiteral("Image Prompt Enhancement"), QStringLiteral("图片提示增强")},
        {"enhanceSubtitle", QStringLiteral("Enhances prompts and blocks NSFW"), QStringLiteral("增强提示词并屏蔽敏感内容")},
    };
}

} // namespace

GeneralPageModel::GeneralPageModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, generalTexts(), parent), m_context(context), m_values(read())
{
}

GeneralPageModel::Values GeneralPageModel::read() const
{
    if (!storage())
        return {false, false, true, false, true};
    const AppSettings &s = storage()->settings();
    return {s.visionModelPreference == QLatin1String("quality"), s.enableNvidiaThink, s.enableLocalLearning,
            s.shareImprovements, s.enableImagePromptEnhancement};
}

void GeneralPageModel::refresh()
{
    SettingsObserver::refresh();
    const Values now = read();
    if (now == m_values)
        return;
    m_values = now;
    Q_EMIT valuesChanged();
}

bool GeneralPageModel::isQualityPreferred() const { return m_values.quality; }
bool GeneralPageModel::think() const { return m_values.think; }
bool GeneralPageModel::localMemory() const { return m_values.localMemory; }
bool GeneralPageModel::shareImprovements() const { return m_values.share; }
bool GeneralPageModel::imagePromptEnhancement() const { return m_values.enhancement; }

void GeneralPageModel::setQualityPreferred(bool quality)
{
    if (!storage())
        return;
    const VisionModelPreference preference = quality ? VisionModelPreference::quality : VisionModelPreference::speed;
    storage()->set(&AppSettings::visionModelPreference, rawValue(preference));
    storage()->saveSettings();
    if (PollinationsService *service = m_context.pollinationsService) {
        service->visionModelPreference = preference;
        service->rebuildVisionModels();
    }
}

void GeneralPageModel::setThink(bool on)
{
    if (!storage())
        return;
    storage()->set(&AppSettings::enableNvidiaThink, on);
    storage()->saveSettings();
    if (PollinationsService *service = m_context.pollinationsService)
        service->nvidiaThinkEnabled = on;
}

void GeneralPageModel::setLocalMemory(bool on)
{
    if (!storage())
        return;
    storage()->set(&AppSettings::enableLocalLearning, on);
    storage()->saveSettings();
}

void GeneralPageModel::setShareImprovements(bool on)
{
    if (!storage())
        return;
    storage()->set(&AppSettings::shareImprovements, on);
    storage()->saveSettings();
}

void GeneralPageModel::setImagePromptEnhancement(bool on)
{
    if (!storage())
        return;
    storage()->set(&AppSettings::enableImagePromptEnhancement, on);
    storage()->saveSettings();
}

} // namespace tessaryn
