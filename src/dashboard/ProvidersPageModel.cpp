#include "dashboard/ProvidersPageModel.h"

#include "ai/GatewaySettings.h"
#include "ai/PollinationsError.h"
#include "ai/PollinationsService.h"
#include "model/StorageManager.h"
#include "platform/CredentialStore.h"

#include <QDesktopServices>
#include <QPointer>

#ifndef TESSARYN_NVIDIA_KEY_URL
#define TESSARYN_NVIDIA_KEY_URL "https://build.nvidia.com/settings/api-keys"
#endif
#ifndef TESSARYN_POLLINATIONS_KEY_URL
#define TESSARYN_POLLINATIONS_KEY_URL "https://enter.pollinations.ai"
#endif

namespace tessaryn {

namespace {

QList<TextPair> providerTexts()
{
    return {
        // page
        {"title", QStringLiteral("Providers"), QStringLiteral("服务提供商")},
        {"subtitle", QStringLiteral("Choose the active vision provider and customize service configs."),
         QStringLiteral("选择当前视觉提供商并配置服务。")},
        // NVIDIA
        {"nvidiaCaption", QStringLiteral("Local NVIDIA support is mutually exclusive with Ollama Vision."),
         QStringLiteral("本地 NVIDIA 支持与 Ollama Vision 互斥。")},
        {"nvidiaToggle", QStringLiteral("Enable NVIDIA Local"), QStringLiteral("启用本地 NVIDIA")},
        {"nvidiaToggleSubtitle", QStringLiteral("Use your NVIDIA API key"), QStringLiteral("使用您的 NVIDIA API 密钥")},
        {"localApi", QStringLiteral("Local API"), QStringLiteral("本地 API")},
        {"keyRequired", QStringLiteral("API Key (required)"), QStringLiteral("API 密钥（必填）")},
        {"nvidiaKeyLink", QStringLiteral("Get an API key at"), QStringLiteral("获取 API 密钥：")},
        // Ollama
        {"ollamaCaption", QStringLiteral("Ollama Vision and NVIDIA Local are mutually exclusive."),
         QStringLiteral("Ollama Vision 与本地 NVIDIA 互斥。")},
        {"ollamaToggle", QStringLiteral("Enable Ollama Vision"), QStringLiteral("启用 Ollama Vision")},
        {"ollamaToggleSubtitle", QStringLiteral("Overrides built-in vision models"), QStringLiteral("覆盖内置视觉模型")},
        {"mode", QStringLiteral("Mode"), QStringLiteral("模式")},
        {"modeCaption", QStringLiteral("Cloud and Local are mutually exclusive."), QStringLiteral("云端和本地模式互斥。")},
        {"cloudTitle", QStringLiteral("Cloud"), QStringLiteral("云端")},
        {"model", QStringLiteral("Model"), QStringLiteral("模型")},
        {"selectModel", QStringLiteral("Select model"), QStringLiteral("选择模型")},
        {"loadingModels", QStringLiteral("Loading models..."), QStringLiteral("加载模型中...")},
        {"noModels", QStringLiteral("No models loaded"), QStringLiteral("未加载模型")},
        {"refreshModels", QStringLiteral("Refresh Models"), QStringLiteral("刷新模型")},
        {"localTitle", QStringLiteral("Local"), QStringLiteral("本地")},
        {"endpoint", QStringLiteral("Endpoint"), QStringLiteral("端点")},
        {"keyOptional", QStringLiteral("API Key (optional)"), QStringLiteral("API 密钥（可选）")},
        // custom Pollinations
        {"pollinationsCaption", QStringLiteral("If disabled, Tessaryn uses the built-in Pollinations service."),
         QStringLiteral("未启用时使用内置 Pollinations 服务。")},
        {"pollinationsToggle", QStringLiteral("Use Custom Pollinations"), QStringLiteral("启用自定义 Pollinations")},
        {"pollinationsToggleSubtitle", QStringLiteral("Bring your own key, models, and endpoint"),
         QStringLiteral("使用自己的 key、模型与服务地址")},
        {"baseURL", QStringLiteral("Base URL"), QStringLiteral("基础地址")},
        {"imageModel", QStringLiteral("Image Model"), QStringLiteral("图片模型")},
        {"visionModel", QStringLiteral("Vision Model"), QStringLiteral("视觉模型")},
        {"pollinationsKeyLink", QStringLiteral("Get key at"), QStringLiteral("获取密钥：")},
    };
}

struct Warning {
    const char *english;
    const char *chinese;
};

QString pick(bool english, const Warning &w)
{
    return english ? QString::fromUtf8(w.english) : QString::fromUtf8(w.chinese);
}

constexpr Warning nvidiaKeyMissing{"API key is required for local NVIDIA support.", "本地 NVIDIA 支持需要 API 密钥。"};
constexpr Warning cloudModelMissing{"Select a cloud model to continue.", "请选择云端模型以继续。"};
constexpr Warning cloudKeyMissing{"API key is required for cloud mode.", "云端模式需要 API 密钥。"};
constexpr Warning baseURLMissing{"Base URL is required for custom Pollinations.", "自定义 Pollinations 需要基础地址。"};
constexpr Warning imageModelMissing{"Image model is required for custom Pollinations.", "自定义 Pollinations 需要图片模型。"};
constexpr Warning visionModelMissing{"Vision model is required for custom Pollinations.", "自定义 Pollinations 需要视觉模型。"};
constexpr Warning storeUnavailable{
    "The Secret Service cannot be reached: keys entered now are kept only until Tessaryn quits.",
    "无法连接 Secret Service：现在输入的密钥仅保留到 Tessaryn 退出。"};

bool blank(const QString &text) { return text.trimmed().isEmpty(); }

} // namespace

ProvidersPageModel::ProvidersPageModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, providerTexts(), parent),
      m_context(context),
      m_switches(switches()),
      m_sectionShowing(std::make_shared<int>(0))
{
    // Shown: start on NVIDIA, then move to the provider that is on.
    syncSelection();
    if (m_context.credentialStore) {
        connect(m_context.credentialStore, &CredentialStore::availabilityChanged, this,
                &ProvidersPageModel::valuesChanged);
        connect(m_context.credentialStore, &CredentialStore::valueChanged, this,
                &ProvidersPageModel::valuesChanged);
        connect(m_context.credentialStore, &CredentialStore::loaded, this, &ProvidersPageModel::valuesChanged);
    }
}

ProvidersPageModel::~ProvidersPageModel() = default;

ProvidersPageModel::Switches ProvidersPageModel::switches() const
{
    if (!storage())
        return {false, false, false};
    const AppSettings &s = storage()->settings();
    return {s.enableNvidiaLocal, s.enableOllamaVision, s.enableCustomPollinations};
}

void ProvidersPageModel::refresh()
{
    SettingsObserver::refresh();
    const Switches now = switches();
    if (!(now == m_switches)) {
        m_switches = now;
        syncSelection();
    }
    Q_EMIT valuesChanged();
}

void ProvidersPageModel::syncSelection()
{
    const Switches s = switches();
    if (s.pollinations)
        select(Pollinations);
    else if (s.ollama)
        select(Ollama);
    else if (s.nvidia)
        select(Nvidia);
}

void ProvidersPageModel::select(int selection)
{
    if (selection < Nvidia || selection > Pollinations || selection == m_selection)
        return;
    if (m_selection == Ollama || selection == Ollama)
        resetOllamaSection();
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void ProvidersPageModel::resetOllamaSection()
{
    m_sectionShowing = std::make_shared<int>(0);
    const bool changed = !m_cloudModels.isEmpty() || m_loadingCloudModels || !m_cloudModelsError.isEmpty();
    m_cloudModels.clear();
    m_loadingCloudModels = false;
    m_hasRequestedCloudModels = false;
    m_cloudModelsError.clear();
    if (changed)
        Q_EMIT cloudModelsChanged();
}

bool ProvidersPageModel::nvidiaOn() const { return switches().nvidia; }
bool ProvidersPageModel::ollamaOn() const { return switches().ollama; }
bool ProvidersPageModel::pollinationsOn() const { return switches().pollinations; }

QString ProvidersPageModel::storedKey(const char *entry) const
{
    if (!m_context.credentialStore)
        return {};
    return m_context.credentialStore->value(QString::fromLatin1(entry)).value_or(QString());
}

QString ProvidersPageModel::nvidiaKey() const { return storedKey(CredentialStore::nvidiaApiKey); }
QString ProvidersPageModel::ollamaCloudKey() const { return storedKey(CredentialStore::ollamaCloudApiKey); }
QString ProvidersPageModel::ollamaLocalKey() const { return storedKey(CredentialStore::ollamaLocalApiKey); }
QString ProvidersPageModel::pollinationsKey() const { return storedKey(CredentialStore::pollinationsApiKey); }

bool ProvidersPageModel::ollamaLocalMode() const
{
    return storage() && storage()->settings().ollamaMode.trimmed() == QLatin1String("local");
}

QString ProvidersPageModel::ollamaCloudModel() const { return storage() ? storage()->settings().ollamaCloudModel : QString(); }
QString ProvidersPageModel::ollamaLocalModel() const { return storage() ? storage()->settings().ollamaLocalModel : QString(); }
QString ProvidersPageModel::ollamaLocalEndpoint() const { return storage() ? storage()->settings().ollamaLocalEndpoint : QString(); }
QString ProvidersPageModel::pollinationsBaseURL() const { return storage() ? storage()->settings().pollinationsBaseURL : QString(); }
QString ProvidersPageModel::pollinationsImageModel() const { return storage() ? storage()->settings().pollinationsImageModel : QString(); }
QString ProvidersPageModel::pollinationsVisionModel() const { return storage() ? storage()->settings().pollinationsVisionModel : QString(); }

QStringList ProvidersPageModel::nvidiaWarnings() const
{
    if (nvidiaOn() && blank(nvidiaKey()))
        return {pick(isEnglish(), nvidiaKeyMissing)};
    return {};
}

QStringList ProvidersPageModel::ollamaCloudWarnings() const
{
    QStringList warnings;
    if (ollamaOn() && blank(ollamaCloudModel()))
        warnings.append(pick(isEnglish(), cloudModelMissing));
    if (ollamaOn() && blank(ollamaCloudKey()))
        warnings.append(pick(isEnglish(), cloudKeyMissing));
    if (!m_cloudModelsError.isEmpty())
        warnings.append(m_cloudModelsError);
    return warnings;
}

QStringList ProvidersPageModel::pollinationsWarnings() const
{
    QStringList warnings;
    if (!pollinationsOn())
        return warnings;
    if (blank(pollinationsBaseURL()))
        warnings.append(pick(isEnglish(), baseURLMissing));
    if (blank(pollinationsImageModel()))
        warnings.append(pick(isEnglish(), imageModelMissing));
    if (blank(pollinationsVisionModel()))
        warnings.append(pick(isEnglish(), visionModelMissing));
    return warnings;
}

QString ProvidersPageModel::storeNotice() const
{
    if (m_context.credentialStore && !m_context.credentialStore->isAvailable())
        return pick(isEnglish(), storeUnavailable);
    return {};
}

QUrl ProvidersPageModel::nvidiaKeyUrl() const { return QUrl(QStringLiteral(TESSARYN_NVIDIA_KEY_URL)); }
QUrl ProvidersPageModel::pollinationsKeyUrl() const { return QUrl(QStringLiteral(TESSARYN_POLLINATIONS_KEY_URL)); }

QString ProvidersPageModel::defaultLocalEndpoint() const { return AppSettings{}.ollamaLocalEndpoint; }
QString ProvidersPageModel::defaultPollinationsBaseURL() const { return AppSettings{}.pollinationsBaseURL; }

void ProvidersPageModel::pushGateway()
{
    if (!m_context.pollinationsService || !storage())
        return;
    const ProviderKeys keys = m_context.credentialStore ? m_context.credentialStore->providerKeys()
                                                        : ProviderKeys{};
    GatewaySettings::apply(*m_context.pollinationsService, storage()->settings(), keys);
}

void ProvidersPageModel::setProviderEnabled(Provider provider, bool on)
{
    StorageManager *store = storage();
    if (!store)
        return;
    bool AppSettings::*own = provider == Provider::nvidia  ? &AppSettings::enableNvidiaLocal
                             : provider == Provider::ollama ? &AppSettings::enableOllamaVision
                                                            : &AppSettings::enableCustomPollinations;
    store->set(own, on);
    if (on) {
        // The other two, in the order of the exclusivity table.
        QList<bool AppSettings::*> others;
        switch (provider) {
        case Provider::ollama:
            others = {&AppSettings::enableNvidiaLocal, &AppSettings::enableCustomPollinations};
            break;
        case Provider::nvidia:
            others = {&AppSettings::enableOllamaVision, &AppSettings::enableCustomPollinations};
            break;
        case Provider::pollinations:
            others = {&AppSettings::enableOllamaVision, &AppSettings::enableNvidiaLocal};
            break;
        }
        for (bool AppSettings::*other : others) {
            if (store->settings().*other)
                store->set(other, false);
        }
    }
    store->saveSettings();
    pushGateway();
}

void ProvidersPageModel::setNvidiaEnabled(bool on) { setProviderEnabled(Provider::nvidia, on); }
void ProvidersPageModel::setOllamaEnabled(bool on) { setProviderEnabled(Provider::ollama, on); }
void ProvidersPageModel::setPollinationsEnabled(bool on) { setProviderEnabled(Provider::pollinations, on); }

void ProvidersPageModel::setKey(const char *entry, const QString &key)
{
    if (storage())
        storage()->notifySettingsChanged();
    if (m_context.credentialStore) {
        // The memory copy changes at once; the store's write finishes on its own.
        auto write = m_context.credentialStore->setValue(QString::fromLatin1(entry), key);
        Q_UNUSED(write);
    }
    pushGateway();
}

void ProvidersPageModel::setNvidiaKey(const QString &key) { setKey(CredentialStore::nvidiaApiKey, key); }
void ProvidersPageModel::setOllamaCloudKey(const QString &key) { setKey(CredentialStore::ollamaCloudApiKey, key); }
void ProvidersPageModel::setOllamaLocalKey(const QString &key) { setKey(CredentialStore::ollamaLocalApiKey, key); }
void ProvidersPageModel::setPollinationsKey(const QString &key) { setKey(CredentialStore::pollinationsApiKey, key); }

template <typename Field>
void ProvidersPageModel::setText(Field field, const QString &text)
{
    if (!storage())
        return;
    storage()->set(field, text);
    storage()->saveSettings();
    pushGateway();
}

void ProvidersPageModel::setOllamaLocalMode(bool local)
{
    setText(&AppSettings::ollamaMode, local ? QStringLiteral("local") : QStringLiteral("cloud"));
}

void ProvidersPageModel::setOllamaCloudModel(const QString &model) { setText(&AppSettings::ollamaCloudModel, model); }
void ProvidersPageModel::setOllamaLocalModel(const QString &model) { setText(&AppSettings::ollamaLocalModel, model); }
void ProvidersPageModel::setOllamaLocalEndpoint(const QString &endpoint) { setText(&AppSettings::ollamaLocalEndpoint, endpoint); }
void ProvidersPageModel::setPollinationsBaseURL(const QString &url) { setText(&AppSettings::pollinationsBaseURL, url); }
void ProvidersPageModel::setPollinationsImageModel(const QString &model) { setText(&AppSettings::pollinationsImageModel, model); }
void ProvidersPageModel::setPollinationsVisionModel(const QString &model) { setText(&AppSettings::pollinationsVisionModel, model); }

void ProvidersPageModel::loadCloudModels(bool force)
{
    if (m_loadingCloudModels)
        return;
    if (m_hasRequestedCloudModels && !force)
        return;
    m_loadingCloudModels = true;
    m_hasRequestedCloudModels = true;
    m_cloudModelsError.clear();
    Q_EMIT cloudModelsChanged();
    Q_EMIT valuesChanged();
    launchCloudModelLoad();
}

namespace {

// The load runs to its end even when the page or its section is gone; its result then
// reaches nothing.
QCoro::Task<> fetchCloudModels(PollinationsService *gateway, QPointer<ProvidersPageModel> page,
                               std::weak_ptr<int> showing,
                               std::function<void(ProvidersPageModel *, std::optional<QStringList>, QString)> finish)
{
    std::optional<QStringList> models;
    QString error;
    if (!gateway) {
        error = PollinationsError::invalidURL().description();
    } else {
        try {
            QStringList names = co_await gateway->fetchOllamaCloudModels();
            models = names;
        } catch (const PollinationsError &e) {
            error = e.description();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }
    if (page && !showing.expired())
        finish(page, std::move(models), error);
}

} // namespace

void ProvidersPageModel::launchCloudModelLoad()
{
    auto run = fetchCloudModels(
        m_context.pollinationsService, this, m_sectionShowing,
        [](ProvidersPageModel *self, std::optional<QStringList> models, QString error) {
            if (models)
                self->m_cloudModels = *models;
            else
                self->m_cloudModelsError = error;
            self->m_loadingCloudModels = false;
            Q_EMIT self->cloudModelsChanged();
            Q_EMIT self->valuesChanged();
        });
    Q_UNUSED(run);
}

void ProvidersPageModel::openLink(const QUrl &url)
{
    if (url.isValid() && !url.isEmpty())
        QDesktopServices::openUrl(url);
}

} // namespace tessaryn
