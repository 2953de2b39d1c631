#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace tessaryn {

// A closed range of lengths in characters; lower is never above upper.
struct LengthRange {
    int64_t lower = 0;
    int64_t upper = 0;
    bool operator==(const LengthRange &) const = default;
};

// What a scene asks of an answer. Every part is optional.
struct OutputContract {
    std::optional<QStringList> requiredFields;
    std::optional<QStringList> prohibitedTerms;
    std::optional<LengthRange> lengthRange; // stored as "lengthMin" and "lengthMax"
    std::optional<QString> tone;
    std::optional<QString> format;

    bool operator==(const OutputContract &) const = default;

    QJsonObject toJson() const;
    // A wrong type, or a maximum below the minimum, gives nothing and sets *error.
    static std::optional<OutputContract> fromJson(const QJsonValue &value, QString *error = nullptr);
};

} // namespace tessaryn
