#pragma once

#include "dashboard/DashboardContext.h"
#include "dashboard/SettingsObserver.h"

#include <QQmlEngine>

namespace tessaryn {

// The Settings tab: the vision preference and four switches. Every change is written into
// the live settings, saved, and pushed into the provider gateway where it keeps a copy.
class GeneralPageModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of the dashboard model")
    Q_PROPERTY(bool qualityPreferred READ isQualityPreferred NOTIFY valuesChanged)
    Q_PROPERTY(bool thinkVisible READ isThinkVisible NOTIFY valuesChanged)
    Q_PROPERTY(bool think READ think NOTIFY valuesChanged)
    Q_PROPERTY(bool localMemory READ localMemory NOTIFY valuesChanged)
    Q_PROPERTY(bool shareImprovements READ shareImprovements NOTIFY valuesChanged)
    Q_PROPERTY(bool imagePromptEnhancement READ imagePromptEnhancement NOTIFY valuesChanged)
public:
    GeneralPageModel(const DashboardContext &context, QObject *parent = nullptr);

    // Only the exact text "quality" reads as quality.
    bool isQualityPreferred() const;
    bool isThinkVisible() const { return !isQualityPreferred(); }
    bool think() const;
    bool localMemory() const;
    bool shareImprovements() const;
    bool imagePromptEnhancement() const;

    Q_INVOKABLE void setQualityPreferred(bool quality);
    Q_INVOKABLE void setThink(bool on);
    Q_INVOKABLE void setLocalMemory(bool on);
    Q_INVOKABLE void setShareImprovements(bool on);
    Q_INVOKABLE void setImagePromptEnhancement(bool on);

Q_SIGNALS:
    void valuesChanged();

protected:
    void refresh() override;

private:
    struct Values {
        bool quality, think, localMemory, share, enhancement;
        bool operator==(const Values &) const = default;
    };
    Values read() const;

    DashboardContext m_context;
    Values m_values;
};

} // namespace tessaryn
