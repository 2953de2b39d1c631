#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/SettingsObserver.h"

#include <QQmlEngine>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tessaryn {

// The Providers tab: which section is displayed, the three provider switches (at most one on),
// their addresses, models and keys, and the Ollama cloud model list. Every write goes into the
// live settings (saved, except keys, which go to the credential store) and then into the
// gateway through one operation. Built afresh each time the tab is shown.
class ProvidersPageModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dashboard when the Providers tab is shown")
    Q_PROPERTY(int selection READ selection WRITE select NOTIFY selectionChanged)
    Q_PROPERTY(bool nvidiaOn READ nvidiaOn NOTIFY valuesChanged)
    Q_PROPERTY(bool ollamaOn READ ollamaOn NOTIFY valuesChanged)
    Q_PROPERTY(bool pollinationsOn READ pollinationsOn NOTIFY valuesChanged)
    Q_PROPERTY(QString nvidiaKey READ nvidiaKey NOTIFY valuesChanged)
    Q_PROPERTY(QString ollamaCloudKey READ ollamaCloudKey NOTIFY valuesChanged)
    Q_PROPERTY(QString ollamaLocalKey READ ollamaLocalKey NOTIFY valuesChanged)
    Q_PROPERTY(QString pollinationsKey READ pollinationsKey NOTIFY valuesChanged)
    Q_PROPERTY(bool ollamaLocalMode READ ollamaLocalMode NOTIFY valuesChanged)
    Q_PROPERTY(QString ollamaCloudModel READ ollamaCloudModel NOTIFY valuesChanged)
    Q_PROPERTY(QString ollamaLocalModel READ ollamaLocalModel NOTIFY valuesChanged)
    Q_PROPERTY(QString ollamaLocalEndpoint READ ollamaLocalEndpoint NOTIFY valuesChanged)
    Q_PROPERTY(QString pollinationsBaseURL READ pollinationsBaseURL NOTIFY valuesChanged)
    Q_PROPERTY(QString pollinationsImageModel READ pollinationsImageModel NOTIFY valuesChanged)
    Q_PROPERTY(QString pollinationsVisionModel READ pollinationsVisionModel NOTIFY valuesChanged)
    Q_PROPERTY(QStringList nvidiaWarnings READ nvidiaWarnings NOTIFY valuesChanged)
    Q_PROPERTY(QStringList ollamaCloudWarnings READ ollamaCloudWarnings NOTIFY valuesChanged)
    Q_PROPERTY(QStringList pollinationsWarnings READ pollinationsWarnings NOTIFY valuesChanged)
    Q_PROPERTY(QString storeNotice READ storeNotice NOTIFY valuesChanged)
    Q_PROPERTY(QStringList cloudModels READ cloudModels NOTIFY cloudModelsChanged)
    Q_PROPERTY(bool loadingCloudModels READ isLoadingCloudModels NOTIFY cloudModelsChanged)
    Q_PROPERTY(QString cloudModelsError READ cloudModelsError NOTIFY cloudModelsChanged)
    Q_PROPERTY(QUrl nvidiaKeyUrl READ nvidiaKeyUrl CONSTANT)
    Q_PROPERTY(QUrl pollinationsKeyUrl READ pollinationsKeyUrl CONSTANT)
    Q_PROPERTY(QString defaultLocalEndpoint READ defaultLocalEndpoint CONSTANT)
    Q_PROPERTY(QString defaultPollinationsBaseURL READ defaultPollinationsBaseURL CONSTANT)
public:
    enum Selection { Nvidia, Ollama, Pollinations };
    Q_ENUM(Selection)

    ProvidersPageModel(const DashboardContext &context, QObject *parent = nullptr);
    ~ProvidersPageModel() override;

    int selection() const { return m_selection; }
    // Shows a section; writes nothing. Leaving the Ollama section forgets its model list.
    Q_INVOKABLE void select(int selection);

    bool nvidiaOn() const;
    bool ollamaOn() const;
    bool pollinationsOn() const;
    QString nvidiaKey() const;
    QString ollamaCloudKey() const;
    QString ollamaLocalKey() const;
    QString pollinationsKey() const;
    // Local exactly when the stored mode, trimmed, reads "local" (as the gateway reads it).
    bool ollamaLocalMode() const;
    QString ollamaCloudModel() const;
    QString ollamaLocalModel() const;
    QString ollamaLocalEndpoint() const;
    QString pollinationsBaseURL() const;
    QString pollinationsImageModel() const;
    QString pollinationsVisionModel() const;
    QStringList nvidiaWarnings() const;
    QStringList ollamaCloudWarnings() const;
    QStringList pollinationsWarnings() const;
    // Said next to the key fields while the Secret Service cannot be reached; else empty.
    QString storeNotice() const;

    QStringList cloudModels() const { return m_cloudModels; }
    bool isLoadingCloudModels() const { return m_loadingCloudModels; }
    QString cloudModelsError() const { return m_cloudModelsError; }

    QUrl nvidiaKeyUrl() const;
    QUrl pollinationsKeyUrl() const;
    QString defaultLocalEndpoint() const;
    QString defaultPollinationsBaseURL() const;

    // The three switches: switching one on switches the other two off; one save; then the
    // gateway follows.
    Q_INVOKABLE void setNvidiaEnabled(bool on);
    Q_INVOKABLE void setOllamaEnabled(bool on);
    Q_INVOKABLE void setPollinationsEnabled(bool on);

    // Keys, stored exactly as typed; the settings record is not saved.
    Q_INVOKABLE void setNvidiaKey(const QString &key);
    Q_INVOKABLE void setOllamaCloudKey(const QString &key);
    Q_INVOKABLE void setOllamaLocalKey(const QString &key);
    Q_INVOKABLE void setPollinationsKey(const QString &key);

    // Text fields, stored as typed and saved at every edit.
    Q_INVOKABLE void setOllamaLocalMode(bool local);
    Q_INVOKABLE void setOllamaCloudModel(const QString &model);
    Q_INVOKABLE void setOllamaLocalModel(const QString &model);
    Q_INVOKABLE void setOllamaLocalEndpoint(const QString &endpoint);
    Q_INVOKABLE void setPollinationsBaseURL(const QString &url);
    Q_INVOKABLE void setPollinationsImageModel(const QString &model);
    Q_INVOKABLE void setPollinationsVisionModel(const QString &model);

    // Loads the Ollama cloud model list unless a load runs or, without force, one was started
    // since the section was shown.
    Q_INVOKABLE void loadCloudModels(bool force);
    Q_INVOKABLE void openLink(const QUrl &url);

Q_SIGNALS:
    void selectionChanged();
    void valuesChanged();
    void cloudModelsChanged();

protected:
    void refresh() override;

private:
    enum class Provider { nvidia, ollama, pollinations };
    struct Switches {
        bool nvidia, ollama, pollinations;
        bool operator==(const Switches &) const = default;
    };
    Switches switches() const;
    void setProviderEnabled(Provider provider, bool on);
    void syncSelection();
    void setKey(const char *entry, const QString &key);
    template <typename Field>
    void setText(Field field, const QString &text);
    void pushGateway();
    QString storedKey(const char *entry) const;
    void resetOllamaSection();
    void launchCloudModelLoad();

    DashboardContext m_context;
    int m_selection = Nvidia;
    Switches m_switches;
    QStringList m_cloudModels;
    bool m_loadingCloudModels = false;
    bool m_hasRequestedCloudModels = false;
    QString m_cloudModelsError;
    // Changes whenever the Ollama section is shown afresh; a load started for an earlier
    // showing then changes nothing.
    std::shared_ptr<int> m_sectionShowing;
};

} // namespace tessaryn
