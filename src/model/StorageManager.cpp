#include "model/StorageManager.h"

#include "model/AppPaths.h"
#include "model/Log.h"
#include "model/StoredJson.h"

#include <QFileInfo>
#include <QSettings>

namespace tessaryn {

StorageManager::StorageManager(QObject *parent)
    : QObject(parent), m_userDefaults(AppPaths::preferences()), m_appSupportPath(AppPaths::dataFolder())
{
    // Without a data folder "scenes.json" is simply not found and saves fail on their own.
    AppPaths::ensurePrivateFolder(m_appSupportPath);
    loadSettings();
    afterChange();
    if (auto scenes = loadScenes(m_appSupportPath))
        m_scenes = std::move(*scenes);
    else
        m_scenes = SceneConfig::defaultScenes();
}

StorageManager::~StorageManager() = default;

void StorageManager::loadSettings()
{
    const QVariant stored = m_userDefaults->value(QLatin1String(settingsKey));
    if (!stored.isValid())
        return;
    if (stored.typeId() == QMetaType::QByteArray) {
        if (auto decoded = AppSettings::decode(stored.toByteArray())) {
            m_settings = std::move(*decoded);
            return;
        }
    }
    // The defaults stay in use, silently; the value that could not be read is kept aside
    // before any later save replaces it.
    m_userDefaults->setValue(QLatin1String(unreadableSettingsKey), stored);
    m_userDefaults->sync();
    AppPaths::restrictPreferencesFile();
}

void StorageManager::setSettings(const AppSettings &settings)
{
    Q_EMIT objectWillChange();
    m_settings = settings;
    afterChange();
}

void StorageManager::saveSettings()
{
    m_userDefaults->setValue(QLatin1String(settingsKey), m_settings.encode());
    m_userDefaults->sync();
    AppPaths::restrictPreferencesFile();
}

void StorageManager::notifySettingsChanged()
{
    QMetaObject::invokeMethod(this, [this] { Q_EMIT objectWillChange(); }, Qt::QueuedConnection);
}

ScreenshotMode StorageManager::currentScreenshotMode() const
{
    return screenshotModeFromText(m_settings.screenshotMode);
}

ScreenshotMode StorageManager::screenshotModeFromText(const QString &text)
{
    if (text == QLatin1String("fullScreen"))
        return ScreenshotMode::fullScreen;
    if (text == QLatin1String("none"))
        return ScreenshotMode::none;
    return ScreenshotMode::focusedWindow;
}

std::optional<QList<SceneConfig>> StorageManager::loadScenes(const QString &folder)
{
    const QString path = folder + QStringLiteral("/scenes.json");
    if (!QFileInfo::exists(path))
        return std::nullopt;

    QString error;
    std::optional<QList<SceneConfig>> scenes;
    if (const auto value = StoredJson::readFile(path, &error))
        scenes = SceneConfig::listFromJson(*value, &error);
    if (scenes)
        return scenes;

    Log::line(QStringLiteral("Failed to load scenes: ") + error);
    AppPaths::moveAside(path);
    return std::nullopt;
}

} // namespace tessaryn
