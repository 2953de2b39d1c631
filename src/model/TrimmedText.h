#pragma once

#include <QString>

#include <optional>

namespace tessaryn {

// A text with its white space trimmed off, nothing when it trims to nothing.
inline std::optional<QString> trimmedOrNone(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

inline std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return trimmedOrNone(*text);
}

} // namespace tessaryn
