#pragma once

#include "model/SceneConfig.h"

#include <QString>
#include <QUuid>

namespace tessaryn {

// A scene that fits a request, with its score (0.1 to 1.0; 0.5 for the default scene) and
// the reasons of the score joined by ", ".
struct SceneCandidate {
    QUuid id;
    QString sceneID;
    QString sceneName;
    float score = 0;
    QString matchReason;
    SceneConfig config;
};

} // namespace tessaryn
