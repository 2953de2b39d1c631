#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tessaryn {

// Orders the vision model list: speed keeps NVIDIA first, quality moves it last.
enum class VisionModelPreference { speed, quality };

inline QString rawValue(VisionModelPreference preference)
{
    return preference == VisionModelPreference::quality ? QStringLiteral("quality")
                                                        : QStringLiteral("speed");
}

inline std::optional<VisionModelPreference> visionModelPreferenceFromRaw(const QString &raw)
{
    if (raw == QLatin1String("speed"))
        return VisionModelPreference::speed;
    if (raw == QLatin1String("quality"))
        return VisionModelPreference::quality;
    return std::nullopt;
}

inline const QList<VisionModelPreference> &allVisionModelPreferences()
{
    static const QList<VisionModelPreference> all = {VisionModelPreference::speed, VisionModelPreference::quality};
    return all;
}

} // namespace tessaryn
