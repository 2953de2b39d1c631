#pragma once

#include "model/OutputContract.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace tessaryn {

// A profile of the place where the user writes: the applications and window titles it applies
// to, its priority and the contract of its answers. Scenes are equal when their ids are.
struct SceneConfig {
    QUuid id;
    QString name;
    bool isEnabled = true;
    int64_t priority = 0;
    QStringList appBundleIDs;
    QStringList windowTitleKeywords;
    QStringList domainPatterns;
    OutputContract outputContract;
    bool allowScreenshot = true;
    bool allowShare = false;

    bool operator==(const SceneConfig &other) const { return id == other.id; }

    QJsonObject toJson() const;
    // Every key is required; a missing key, a null or a wrong type gives nothing.
    static std::optional<SceneConfig> fromJson(const QJsonValue &value, QString *error = nullptr);

    // A JSON array of scenes, as in "scenes.json". One bad scene fails the whole list.
    static std::optional<QList<SceneConfig>> listFromJson(const QJsonValue &value,
                                                          QString *error = nullptr);
    static QJsonArray listToJson(const QList<SceneConfig> &scenes);

    // The five built-in scenes, each with a fresh id at every call.
    static QList<SceneConfig> defaultScenes();
};

} // namespace tessaryn
