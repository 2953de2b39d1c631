#pragma once

#include "model/AppSettings.h"
#include "model/SceneConfig.h"
#include "model/ScreenshotMode.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace tessaryn {

// Owns the live settings and the scene list for the whole run (main thread). Loads the
// settings from the preferences and the scenes from "scenes.json" in the data folder, falling
// back to the defaults and to the built-in scenes. Every change of the settings is announced
// through objectWillChange() before it takes effect; nothing is saved until saveSettings().
class StorageManager : public QObject {
    Q_OBJECT
public:
    static constexpr const char *settingsKey = "tessaryn.settings";
    // Where a stored settings value that could not be read is kept, so that the next save
    // does not destroy it.
    static constexpr const char *unreadableSettingsKey = "tessaryn.settings.unreadable";

    explicit StorageManager(QObject *parent = nullptr);
    ~StorageManager() override;

    const AppSettings &settings() const { return m_settings; }

    // Replaces the whole record, announced first.
    void setSettings(const AppSettings &settings);
    // Assigns one field, announced first: store.set(&AppSettings::enableAI, false).
    template <typename T, typename V>
    void set(T AppSettings::*field, V &&value)
    {
        Q_EMIT objectWillChange();
        m_settings.*field = std::forward<V>(value);
        afterChange();
    }
    // Changes several fields at once, with one announcement.
    template <typename F>
    void update(F &&change)
    {
        Q_EMIT objectWillChange();
        std::forward<F>(change)(m_settings);
        afterChange();
    }

    // enableLocalLearning of the live record, readable from any thread (the prompt learner
    // checks it on its own queue).
    bool isLocalLearningEnabled() const { return m_localLearningEnabled.load(); }

    const QList<SceneConfig> &scenes() const { return m_scenes; }

    // Stores the whole live record under "tessaryn.settings" as compact JSON.
    void saveSettings();

    // Queues one change announcement on the main thread; dropped when the store is gone by
    // then. May be called from any thread.
    void notifySettingsChanged();

    ScreenshotMode currentScreenshotMode() const;
    // "focusedWindow", "fullScreen" and "none" exactly; any other text is focusedWindow.
    static ScreenshotMode screenshotModeFromText(const QString &text);

    // Reads "scenes.json" of a folder. Nothing when there is no such file, or when it cannot be
    // read or decoded; then a "Failed to load scenes: " line is printed and the file is moved
    // aside.
    static std::optional<QList<SceneConfig>> loadScenes(const QString &folder);

    // The data folder, shared with the history and the prompt learner.
    const QString &appSupportPath() const { return m_appSupportPath; }

    // The user preferences, which also hold plain-text credentials of older installs.
    QSettings &userDefaults() { return *m_userDefaults; }

Q_SIGNALS:
    void objectWillChange();

private:
    void loadSettings();
    void afterChange() { m_localLearningEnabled.store(m_settings.enableLocalLearning); }

    AppSettings m_settings;
    QList<SceneConfig> m_scenes;
    std::unique_ptr<QSettings> m_userDefaults;
    QString m_appSupportPath;
    std::atomic<bool> m_localLearningEnabled{true};
};

} // namespace tessaryn
