#pragma once

#include "model/DecisionObject.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace tessaryn {

// One answer of the pipeline: a text, or the bytes of a generated image, with the decision.
struct GenerationResult {
    std::optional<QString> text;
    std::optional<QByteArray> imageData;
    std::optional<DecisionObject> decisionObject;
};

} // namespace tessaryn
